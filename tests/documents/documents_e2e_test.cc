// --documents seen from outside: the built qlmr and its document reader on documents
// that make_fixtures.py writes, each format giving exactly its words, the damaged and
// hostile ones reported while the run goes on.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

namespace qlmr_e2e {
namespace {

// The fixtures, written once for all cases into fx/ of one directory.
class DocumentsE2e : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    const std::string command =
        std::string(QLMR_PYTHON) + " " + QLMR_FIXTURE_SCRIPT + " " + dir->Path("fx");
    ASSERT_EQ(std::system(command.c_str()), 0);
    fixtures = RealPath(dir->Path("fx"));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  // A plain list of every word of at least one character, on standard output.
  static RunResult Run(std::vector<std::string> files, std::vector<std::string> more = {}) {
    RunOptions options;
    options.workDir = "fx";
    options.args = {"--documents", "--plain", "-q", "-m1", "--max-words=0"};
    options.args.insert(options.args.end(), more.begin(), more.end());
    options.args.insert(options.args.end(), files.begin(), files.end());
    options.args.push_back("-");
    return RunQlmr(*dir, options);
  }

  static TempDir* dir;
  static std::string fixtures;
};

TempDir* DocumentsE2e::dir = nullptr;
std::string DocumentsE2e::fixtures;

std::string Lines(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += word + "\n";
  return text;
}

struct DocumentCase {
  std::string file;
  std::vector<std::string> words;
  std::string err = "";  // "{dir}" stands for the fixtures' directory
  int exitStatus = 0;
};

TEST_F(DocumentsE2e, EachFormatGivesItsWords) {
  const std::vector<DocumentCase> cases = {
      {"plain.txt", {"here", "plain", "words"}},
      {"text.gz", {"gzip", "words"}},
      {"text.bz2", {"bzip", "words"}},
      {"text.xz", {"words", "xz"}},
      {"text.lzma", {"lzma", "words"}},
      {"archive.tar", {"first", "second", "tar"}},
      {"archive.tgz", {"tgz", "third"}},
      {"archive.zip", {"fourth", "zip"}, "qlmr: note: 1 binary file was passed over\n"},
      {"nested.tar.gz", {"deepest", "shallow", "words"}},
      {"nest8.gz", {"eight", "nested"}},
      {"nest9.gz", {}, "qlmr: cannot read {dir}/nest9.gz: archives nested more than 8 deep\n", 1},
      // Entities decoded; script and style left out; inline elements join, block
      // elements, br and attribute values end words.
      {"page.html",
       {"&", "Bar", "Café", "Headline", "alternative", "block", "broken", "described", "inline",
        "joined", "keyword1,keyword2", "linktext", "page", "split", "tooltip"}},
      {"data.xml", {"first", "ond", "sec"}},
      {"doc.pdf",
       {"Author", "Pat", "Portable", "Report", "Subject", "document", "line", "pdfkey", "second",
        "title", "words"}},
      // Text runs join; tabs, breaks, paragraphs and cells end words; field codes and
      // styles are no text.
      {"letter.docx",
       {"Docx", "Quillmare", "Writer", "cell1", "cell2", "paragraph", "second", "tabbed", "title"}},
      {"notes.odt", {"Document", "Odt", "Open", "after", "break", "heading", "text", "title"}},
      // Shared strings, not the cells' indexes; slides and their notes; the chapters
      // and the package's metadata.
      {"sheet.xlsx", {"first", "richtext"}},
      {"slides.pptx", {"Slideshow", "next", "speaker"}},
      {"book.epub", {"Author", "Book", "Chapter", "Once", "a", "time", "title", "upon"}},
      // The header texts a person reads, RFC 2047 words decoded and joined; base64 and
      // quoted-printable parts; the gzip attachment read as a document.
      {"mail.mbox",
       {"<sender@example.org>", "Grüßecafé", "Name", "Second", "Sender", "attached", "base64",
        "body", "body.", "message", "naïve", "other@example.org", "printable", "quoted",
        "reader@example.org", "second", "softbreak", "words"}},
      // Member names are only names: nothing is ever written.
      {"escape.tar", {"absolute", "escaped", "words"}},
  };
  const std::vector<std::string> before = dir->List("fx");
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult result = Run({c.file});
    EXPECT_EQ(result.out, Lines(c.words));
    EXPECT_EQ(result.err, InDir(c.err, fixtures));
    EXPECT_EQ(result.exitStatus, c.exitStatus);
  }
  EXPECT_EQ(dir->List("fx"), before);
}

TEST_F(DocumentsE2e, DamagedDocumentsAreReportedAndTheRunGoesOn) {
  const std::vector<DocumentCase> cases = {
      {"truncated.gz", {}, "qlmr: cannot read {dir}/truncated.gz: truncated gzip input\n", 1},
      {"corrupt.zip", {}, "qlmr: cannot read {dir}/corrupt.zip: damaged archive\n", 1},
      {"unbid.bz2", {}, "qlmr: cannot read {dir}/unbid.bz2: damaged compressed data\n", 1},
      {"truncated.tar",
       {},
       "qlmr: cannot read {dir}/truncated.tar:one.txt: Truncated input file (needed 502 bytes, "
       "only 297 available)\n",
       1},
      {"truncated.odt",
       {},
       "qlmr: cannot read {dir}/truncated.odt: Truncated ZIP file header\n",
       1},
      {"truncated.xz",
       {},
       "qlmr: cannot read {dir}/truncated.xz: Lzma library error:  No progress is possible\n",
       1},
      // Mail is read as far as it goes.
      {"truncated.mbox",
       {"<sender@example.org>", "Grüßecafé", "Name", "Sender", "base64", "body",
        "reader@example.org", "words"}},
      {"truncated.pdf",
       {},
       "qlmr: cannot read {dir}/truncated.pdf: not a PDF document that poppler can read\n",
       1},
      {"corrupt.docx",
       {},
       "qlmr: cannot read {dir}/corrupt.docx: word/document.xml: malformed XML\n",
       1},
      // One MiB of text from a few KiB: the ratio stops it, cut within a word.
      {"bomb.zip",
       {"b", "bomb"},
       "qlmr: {dir}/bomb.zip: more text than qlmr reads from one file; the rest was not read\n",
       1},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.file);
    // The document and a plain file, alone in a folder.
    const std::string folder = "pair-" + c.file;
    dir->WriteFile(folder + "/" + c.file, *dir->ReadFile("fx/" + c.file));
    dir->WriteFile(folder + "/plain.txt", *dir->ReadFile("fx/plain.txt"));
    const RunResult result = Run({"../" + folder + "/*"});
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"here", "plain", "words"});
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    EXPECT_EQ(result.out, Lines(words));
    EXPECT_EQ(result.err, InDir(c.err, RealPath(dir->Path(folder))));
    EXPECT_EQ(result.exitStatus, c.exitStatus);
  }
}

TEST_F(DocumentsE2e, MembersHaveNameLines) {
  RunOptions options;
  options.workDir = "fx";
  options.args = {"--verbose", "--documents", "nested.tar.gz", "words.lst"};
  const RunResult result = RunQlmr(*dir, options);
  EXPECT_EQ(result.exitStatus, 0);
  for (const std::string name :
       {"nested.tar.gz:level1.zip", "nested.tar.gz:level1.zip:level2.tar",
        "nested.tar.gz:level1.zip:level2.tar:deep.txt", "nested.tar.gz:level1.zip:shallow.txt"}) {
    EXPECT_NE(result.err.find(fixtures + "/" + name + "\n"), std::string::npos) << name;
  }
}

// Several readers read the files ahead of the scan; the text still comes in walk
// order, also where the table fills and the files read ahead are dropped.
TEST_F(DocumentsE2e, TheSameBytesWithAnyJobs) {
  for (const std::string limit : {"--max-words=0", "--max-words=20"}) {
    SCOPED_TRACE(limit);
    const RunResult one = Run({"*"}, {"--jobs=1", "--exclude=slow.pdf", limit});
    for (const std::string jobs : {"--jobs=2", "--jobs=8"}) {
      SCOPED_TRACE(jobs);
      const RunResult many = Run({"*"}, {jobs, "--exclude=slow.pdf", limit});
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(many.exitStatus, one.exitStatus);
    }
    EXPECT_NE(one.err.find("cannot read"), std::string::npos);
  }
}

// Standard input is a pipe: what is read to tell its kind is kept, and a zip file,
// whose directory lies at its end, is read whole first.
TEST_F(DocumentsE2e, StandardInputIsReadAsADocumentToo) {
  for (const std::string file : {"plain.txt", "text.gz", "archive.zip", "doc.pdf"}) {
    SCOPED_TRACE(file);
    RunOptions options;
    options.args = {"--documents", "--stdin", "--plain", "-q", "-m1", "-"};
    options.stdinBytes = *dir->ReadFile("fx/" + file);
    const RunResult piped = RunQlmr(*dir, options);
    const RunResult named = Run({file});
    EXPECT_EQ(piped.out, named.out);
    EXPECT_EQ(piped.exitStatus, named.exitStatus);
    EXPECT_NE(piped.out, "");
  }
}

// Without --documents, the Linux command line reads such files as bytes, and says
// once how many looked like documents; the classic command line says nothing.
TEST_F(DocumentsE2e, WithoutDocumentsOneNoteCountsTheFilesThatLookLikeThem) {
  RunOptions options;
  options.workDir = "fx";
  options.args = {"--plain", "-q", "text.gz", "-"};
  EXPECT_EQ(RunQlmr(*dir, options).err,
            "qlmr: note: 1 file looks compressed, archived or binary; --documents reads its "
            "text\n");
  options.args = {"--plain", "-q", "--exclude=slow.pdf", "*", "-"};
  EXPECT_EQ(RunQlmr(*dir, options).err,
            "qlmr: note: 26 files look compressed, archived or binary; --documents reads their "
            "text\n");
  options.args = {"-q", "*", "words.lst"};
  EXPECT_EQ(RunQlmr(*dir, options).err, "");
}

}  // namespace
}  // namespace qlmr_e2e
