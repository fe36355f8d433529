#!/usr/bin/env python3
"""Writes the documents that the document tests read into the folder given: each
kind of compressed file, archive, markup, PDF, office file and mail, a bomb, a
nested archive, and damaged copies of each. Every word is known in advance; the
tests hold what each file must give."""
import bz2
import gzip
import io
import lzma
import os
import sys
import tarfile
import zipfile
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def tar_of(members, mode="w"):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode=mode) as archive:
        for name, data in members:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 0
            archive.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def zip_of(members, method=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in members:
            info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if name == "mimetype" else method
            archive.writestr(info, data)
    return buffer.getvalue()


def pdf_of(content, info=None, forms=()):
    """A one-page PDF whose content stream is compressed; `forms` are the contents of
    form XObjects /X0, /X1, ... that the page and each other may draw."""
    font = b"/Font << /F1 5 0 R >>"
    first_form = 6 + (1 if info else 0)
    xobjects = b"/XObject << " + b" ".join(
        b"/X%d %d 0 R" % (i, first_form + i) for i in range(len(forms))) + b" >>"
    resources = b"<< " + font + (b" " + xobjects if forms else b"") + b" >>"
    stream = zlib.compress(content)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 400] /Contents 4 0 R "
        b"/Resources " + resources + b" >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(stream) + stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    if info:
        objects.append(info)
    for form in forms:
        body = zlib.compress(form)
        objects.append(b"<< /Type /XObject /Subtype /Form /BBox [0 0 600 400] /Resources "
                       + resources + b" /Length %d /Filter /FlateDecode >>\nstream\n" % len(body)
                       + body + b"\nendstream")
    data = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        data += b"%010d 00000 n \n" % offset
    trailer = b"/Size %d /Root 1 0 R" % (len(objects) + 1)
    if info:
        trailer += b" /Info 6 0 R"
    data += b"trailer\n<< " + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return data


text = b"plain words here\n"
write("plain.txt", text)
write("text.gz", gzip.compress(b"gzip words\n", mtime=0))
write("text.bz2", bz2.compress(b"bzip words\n"))
write("text.xz", lzma.compress(b"xz words\n"))
write("text.lzma", lzma.compress(b"lzma words\n", format=lzma.FORMAT_ALONE))
write("archive.tar", tar_of([("one.txt", b"tar first\n"), ("dir/two.txt", b"tar second\n")]))
write("archive.tgz", tar_of([("three.txt", b"tgz third\n")], "w:gz"))
write("archive.zip", zip_of([("four.txt", b"zip fourth\n"), ("five.bin", b"\0\1binary")]))

write("page.html", b"""<!DOCTYPE html>
<html><head><title>Caf&eacute; &amp; Bar</title>
<meta name="description" content="described page">
<meta name="keywords" content="keyword1,keyword2">
<style>p { color: red }</style>
<script>var hidden = "scripted";</script></head>
<body><h1>Head&#108;ine</h1><p>in<b>line</b> joined<br>broken</p>
<p><img src="x.png" alt="alternative"><a href="#" title="tooltip">link</a>text</p>
<div>block</div><div>split</div><!-- a comment --></body></html>
""")

write("data.xml", b"<?xml version='1.0'?><root><a>first</a><b>sec<i>ond</i></b></root>")

write("doc.pdf", pdf_of(
    b"BT /F1 12 Tf 20 300 Td (Portable document) Tj 0 -20 Td (second line) Tj ET",
    b"<< /Title (Report title) /Author (Pat Author) /Subject (Subject words) "
    b"/Keywords (pdfkey) >>"))

docx_content = b"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:body><w:p><w:r><w:t>Quill</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>mare</w:t></w:r>
<w:r><w:tab/><w:t>tabbed</w:t></w:r></w:p>
<w:p><w:r><w:instrText>HYPERLINK</w:instrText></w:r><w:r><w:t>second</w:t><w:br/><w:t>paragraph</w:t></w:r></w:p>
<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell1</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>cell2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>
</w:body></w:document>"""
core = b"""<?xml version="1.0" encoding="UTF-8"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"
 xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Docx title</dc:title><dc:creator>Writer</dc:creator></cp:coreProperties>"""
write("letter.docx", zip_of([
    ("[Content_Types].xml", b"<?xml version='1.0'?><Types/>"),
    ("_rels/.rels", b"<?xml version='1.0'?><Relationships/>"),
    ("word/document.xml", docx_content),
    ("word/styles.xml", b"<?xml version='1.0'?><styles><name>stylename</name></styles>"),
    ("docProps/core.xml", core)]))

odt_content = b"""<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>
<text:h>Open heading</text:h><text:p>Docu<text:span>ment</text:span> text<text:tab/>after<text:line-break/>break</text:p>
</office:text></office:body></office:document-content>"""
meta = b"""<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"><office:meta><dc:title>Odt title</dc:title></office:meta></office:document-meta>"""
write("notes.odt", zip_of([
    ("mimetype", b"application/vnd.oasis.opendocument.text"),
    ("content.xml", odt_content),
    ("styles.xml", b"<?xml version='1.0'?><styles>odtstyle</styles>"),
    ("meta.xml", meta)]))

write("sheet.xlsx", zip_of([
    ("[Content_Types].xml", b"<?xml version='1.0'?><Types/>"),
    ("xl/sharedStrings.xml", b"<?xml version='1.0'?><sst xmlns='http://schemas.openxmlformats.org/"
     b"spreadsheetml/2006/main'><si><t>first</t></si><si><r><t>rich</t></r><r><t>text</t></r>"
     b"</si></sst>"),
    ("xl/worksheets/sheet1.xml", b"<?xml version='1.0'?><worksheet><c><v>12345</v></c></worksheet>")]))
write("slides.pptx", zip_of([
    ("[Content_Types].xml", b"<?xml version='1.0'?><Types/>"),
    ("ppt/slides/slide1.xml", b"<?xml version='1.0'?><p:sld xmlns:p='urn:p' xmlns:a='urn:a'>"
     b"<a:p><a:r><a:t>Slide</a:t></a:r><a:r><a:t>show</a:t></a:r></a:p><a:p><a:r><a:t>next</a:t>"
     b"</a:r></a:p></p:sld>"),
    ("ppt/notesSlides/notesSlide1.xml", b"<?xml version='1.0'?><n xmlns:a='urn:a'><a:p><a:t>"
     b"speaker</a:t></a:p></n>")]))
write("book.epub", zip_of([
    ("mimetype", b"application/epub+zip"),
    ("META-INF/container.xml", b"<?xml version='1.0'?><container>containerword</container>"),
    ("OEBPS/content.opf", b"<?xml version='1.0'?><package xmlns:dc='urn:dc'><metadata>"
     b"<dc:title>Book title</dc:title><dc:creator>Author</dc:creator></metadata></package>"),
    ("OEBPS/chapter1.xhtml", b"<?xml version='1.0' encoding='utf-8'?><html "
     b"xmlns='http://www.w3.org/1999/xhtml'><head><title>Chapter</title></head><body><p>Once "
     b"up<i>on</i> a time</p></body></html>")]))

attachment = gzip.compress(b"attached words\n", mtime=0)
import base64
mbox = b"""From sender@example.org Thu Jan  1 00:00:00 1970
From: Sender Name <sender@example.org>
To: reader@example.org
Subject: =?UTF-8?B?R3LDvMOfZQ==?= =?ISO-8859-1?Q?caf=E9?=
Received: by relay.example.org with hidden
Message-ID: <idword@example.org>
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="BOUNDARY"

Preamble is not read.
--BOUNDARY
Content-Type: text/plain; charset=utf-8
Content-Transfer-Encoding: base64

""" + base64.encodebytes(b"base64 body words\n") + b"""
--BOUNDARY
Content-Type: text/plain; charset=iso-8859-1
Content-Transfer-Encoding: quoted-printable

quoted=20printable soft=
break na=EFve
--BOUNDARY
Content-Type: application/gzip
Content-Disposition: attachment; filename="notes.txt.gz"
Content-Transfer-Encoding: base64

""" + base64.encodebytes(attachment) + b"""--BOUNDARY--
Epilogue is not read.

From other@example.org Thu Jan  1 00:00:00 1970
From: other@example.org
Subject: second message

Second body.
"""
write("mail.mbox", mbox)

# A bomb: one megabyte of text is read, then the ratio stops it.
write("bomb.zip", zip_of([("bomb.txt", b"bomb " * (2 << 20)), ("after.txt", b"never read\n")],
                         zipfile.ZIP_BZIP2))

deep = tar_of([("deep.txt", b"deepest words\n")])
level1 = zip_of([("level2.tar", deep), ("shallow.txt", b"shallow words\n")])
write("nested.tar.gz", tar_of([("level1.zip", level1)], "w:gz"))

# Damaged and hostile documents.
gz = open(os.path.join(out, "text.gz"), "rb").read()
write("truncated.gz", gz[: len(gz) // 2])
for name, share in (("archive.tar", 0.08), ("notes.odt", 0.5), ("text.xz", 0.5),
                    ("mail.mbox", 0.5)):
    whole = open(os.path.join(out, name), "rb").read()
    stem, extension = os.path.splitext(name)
    write("truncated" + extension, whole[: int(len(whole) * share)])
write("corrupt.zip", b"PK\x03\x04" + b"\xff" * 60)
pdf = open(os.path.join(out, "doc.pdf"), "rb").read()
write("truncated.pdf", pdf[:60])
write("corrupt.docx", zip_of([("[Content_Types].xml", b"<Types/>"),
                              ("word/document.xml", b"<w:document><w:body>unclosed")]))
write("escape.tar", tar_of([("../escape.txt", b"escaped words\n"), ("/abs.txt", b"absolute words\n")]))
# A page that draws a form that draws a form ... a hundred times each: 10^10 glyphs,
# far more than a worker's time allows.
write("slow.pdf", pdf_of(b"/X3 Do " * 100, forms=[
    b"BT /F1 1 Tf " + b"(x) Tj " * 100 + b"ET", b"/X0 Do " * 100, b"/X1 Do " * 100,
    b"/X2 Do " * 100]))
# The bzip2 magic before bytes that libarchive's filter does not take: once read as
# the same file again and again, without end.
write("unbid.bz2", b"BZh91A\xd9&SY\x92\x1ds\x1c\x00\x00\x01Q\x80\x00\x10@\x00\x14 \xd8\x90 "
      b"\x00\"\x00\x0fP\x80i\xa6\x8d\xc7\xd0\xe0\xe3\xc5\xdc\x91N\x14$$\x87\\\xc7\x00")
# Compressed eight times over is read; nine times is one level too deep.
nest = b"nested eight\n"
for level in range(8):
    nest = gzip.compress(nest, mtime=0)
write("nest8.gz", nest)
write("nest9.gz", gzip.compress(nest, mtime=0))
