// Word lists larger than memory: the table's words written as sorted runs to temporary
// files whenever the table reaches its memory budget, and the merge that joins the
// runs, the word lists of --merge and the table into one list in byte order, each word
// once with its counts added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/run_settings.h"
#include "host/host.h"
#include "words/word_table.h"

namespace qlmr {

// The smallest --memory: below it the table would go to disk every few words.
inline constexpr int64_t kSmallestMemoryBudget = int64_t{1} << 20;

// Makes `words`, the table a scan of the input stores into, as `settings` ask: their
// word limit, and for a sorted list without one the memory budget (--memory, else half
// of what the process may still use), past which its words go to a run on disk.
void StartRunTable(WordTable& words, const RunSettings& settings);

// The bytes the table of a scan of the input that `settings` name may take before its
// words go to disk (TableBytes); 0 when it keeps them all in memory.
size_t TableMemoryLimit(const RunSettings& settings);

// When `words` is over its budget: sorts its words with the threads, writes them as a
// run to a temporary file in the temporary directory and empties the table for the
// words to come. True when the table takes words (again); false when it is
// full by its word limit, or when the run could not be written, which has then been
// reported: the list will not be written, and the scan ends.
bool SpillWhenOverBudget(WordTable& words);

// Adds the open word list `file` (named `name` in messages) to the merge: a list as
// the writer writes it, with a header and footer when `withHeader`, else a plain list;
// its lines with or without counts. `start` holds the bytes already read from it, which
// come first. It is read and checked as the merge goes.
void AddWordList(const InputFile& file, const std::string& name, bool withHeader,
                 std::string_view start);

// True when the list is written by the merge: some words went to runs on disk, or word
// lists were given to merge.
bool MergeWanted();

// Starts the merge of the runs, the word lists and the run's table, whose words it
// sorts with the threads unless they are in order already. False when a source failed at its first
// word (reported).
bool StartWordMerge();

// The next word of the merge in byte order, each once, with its counts added (1 for
// each word of a list or table without counts). -m and -l of `settings` apply to the
// words of the lists. False at the end, or when a source failed (MergeFailed then tells).
bool NextMergedWord(std::string_view& word, uint64_t& count);

// True when a source failed: a list out of order ("NAME is not a sorted word list") or
// a run that could not be read back; the failure has been reported.
bool MergeFailed();

// One word line of a list, its line end taken off: a word of 1 to 255 bytes from 33
// on, then nothing (`count` is then 1) or a tab and the digits of a count. False for
// any other line.
bool ReadWordLine(std::string_view line, std::string_view& word, uint64_t& count);

// Closes every run and list and gives back the merge's memory.
void ResetWordRuns();

}  // namespace qlmr
