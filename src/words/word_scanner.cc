// The block loop of the word scanner: the bytes of a block in file order, each taken by
// the byte rules (word_rules.h), the character rules of --utf8 (utf8_rules.h) or, for
// short plain words, the whole-word step (whole_words.h), which gives the same.
#include "words/word_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "words/utf8_decoder.h"
#include "words/utf8_rules.h"
#include "words/whole_words.h"
#include "words/word_rules.h"
#include "words/word_table.h"

namespace qlmr {
namespace {

// Where the current word holds no byte yet, the whole-word step takes the words that
// end in the window of 16 bytes at `start`, each with its delimiter, and each is
// finished here as the byte rules finish theirs. Returns how far it got: to a word
// that runs past the window, one the step cannot take (left to the byte rules), or
// right after the word that filled the table (`full`). The step reads 16 bytes from
// each word it takes, so `start` is at most `lastWindow`, 16 bytes before the end.
// `kDrops`: -n or -g may leave bytes out of a word.
template <bool kLimitRepeats, bool kUtf8, bool kDrops>
[[gnu::always_inline]] inline const uint8_t* TakeWholeWords(WordCursor& word,
                                                            const BlockRules& rules,
                                                            const uint8_t* start,
                                                            const uint8_t* lastWindow, bool& full) {
  const WindowMarks marks = MarkWindow<kLimitRepeats, kUtf8, kDrops>(start, rules.whole);
  const uint8_t* next = start;
  while (next <= lastWindow) {
    const auto at = static_cast<unsigned>(next - start);
    // Delimiters in a row end words of no byte: each counts, and that is all.
    const int delimiters = LowestBit(~(marks.ends >> at));
    if (delimiters > 0) {
      word.wordEnds += delimiters;
      if constexpr (kLimitRepeats) word.repeatCount = 0;
      next += delimiters;
      continue;
    }
    TakenWord taken{};
    bool runsPast = false;
    const size_t consumed = TakeWord<kLimitRepeats, kUtf8, kDrops>(
        marks, at, next, rules.whole, word.repeatCount, taken, runsPast);
    if (consumed == 0) break;
    next += consumed;
    word.lengthPlusOne = StoredPlusOne(taken.length);
    if constexpr (kUtf8) word.keptBytes = taken.length;
    full = FinishWord<kLimitRepeats, kUtf8>(word, rules.limits, &taken, next);
    if (full) break;
  }
  if constexpr (kLimitRepeats) {
    // The last byte accepted into a word, as read: the last byte taken that is neither
    // a delimiter nor dropped. Read off the marks once for the window, so that the loop
    // above does not carry it from word to word.
    const unsigned takenBytes = (1u << (next - start)) - 1;
    const unsigned accepted = takenBytes & ~(marks.ends | marks.dropped);
    if (accepted != 0) word.previousChar = start[31 - std::countl_zero(accepted)];
  }
  return next;
}

// Handles the bytes of a block in order, into the scan state, table and figures of
// `target`; stops right after the byte that filled the table. Returns the bytes
// handled; under --utf8 bytes held for the next block count as handled here, though
// the figures count them only once they are.
template <bool kLimitRepeats, bool kUtf8>
size_t ScanBlock(WordScan& target, const uint8_t* bytes, size_t length, PendingWords* pending) {
  const BlockRules rules = MakeBlockRules(target, bytes, pending);
  ScanState& scanned = target.scan;
  WordCursor word = CursorOf(scanned);
  const uint8_t* next = bytes;
  const uint8_t* const end = bytes + length;
  // Under --utf8 the bytes held from the block before come first.
  const int64_t heldBefore = scanned.heldLength;
  if constexpr (kUtf8) {
    if (heldBefore != 0) {
      int64_t handled = 0;
      bool full = false;
      next += TakeHeldCharacter<kLimitRepeats>(word, rules, scanned, bytes, length, handled, full);
      if (full || scanned.heldLength != 0) {
        KeepCursor(word, target, handled);
        return static_cast<size_t>(next - bytes);
      }
    }
  }
  const bool wholeWords = rules.whole.enabled && length >= kWholeWordWindow;
  const uint8_t* const lastWindow = wholeWords ? end - kWholeWordWindow : bytes;
  while (next != end) {
    // Under --utf8 a word that begins with a byte of 128 or more is the character
    // rules' anyway: the whole-word step is not tried there.
    if (wholeWords && word.lengthPlusOne == StoredPlusOne(0) && next <= lastWindow &&
        (!kUtf8 || *next < 0x80)) {
      const uint8_t* const start = next;
      bool full = false;
      next =
          rules.whole.dropsBytes
              ? TakeWholeWords<kLimitRepeats, kUtf8, true>(word, rules, start, lastWindow, full)
              : TakeWholeWords<kLimitRepeats, kUtf8, false>(word, rules, start, lastWindow, full);
      if (full) break;
      // A word that runs past the window may fit in a window of its own.
      if (next != start) continue;
      // A word that does not is taken 16 bytes at a time where nothing is dropped and no
      // repeat counted; else, or when the step cannot take it, it goes byte by byte.
      if (!kLimitRepeats && !rules.whole.dropsBytes) {
        size_t length = 0;
        const size_t taken =
            TakeLongWord<kUtf8>(start, lastWindow, rules.whole, word.bytes, length);
        if (taken != 0) {
          next += taken;
          word.lengthPlusOne = StoredPlusOne(static_cast<int64_t>(length));
          if constexpr (kUtf8) word.keptBytes = static_cast<int64_t>(length);
          if (FinishWord<kLimitRepeats, kUtf8>(word, rules.limits, nullptr, next)) break;
          continue;
        }
      }
    }
    if constexpr (kUtf8) {
      // Only bytes of 128 and up leave the byte rules.
      if (*next >= 0x80) {
        uint32_t code = 0;
        const size_t taken = DecodeUtf8(next, static_cast<size_t>(end - next), code);
        if (taken == 0) {
          // Cut off by the end of the block: held for the next one.
          scanned.heldLength = end - next;
          std::memcpy(scanned.heldBytes, next, static_cast<size_t>(end - next));
          break;
        }
        ReadCharacter read{code, next, taken};
        // Near the end of the block the four bytes that may be read are copied first.
        uint8_t last[kMaxCharacterBytes] = {};
        if (end - next < static_cast<std::ptrdiff_t>(kMaxCharacterBytes)) [[unlikely]] {
          std::memcpy(last, next, taken);
          read.bytes = last;
        }
        next += taken;
        if (HandleCharacter<kLimitRepeats>(word, rules, read, next)) break;
        continue;
      }
    }
    const uint8_t byte = *next++;
    if (HandleByte<kLimitRepeats, kUtf8>(word, rules, byte, next)) break;
  }
  // Bytes held at the end are handled, and counted, with the next block.
  const int64_t handled = heldBefore + (next - bytes);
  if (scanned.heldLength != 0) next = end;
  KeepCursor(word, target, handled);
  return static_cast<size_t>(next - bytes);
}

}  // namespace

void ResetScanState(ScanState& scanned) {
  scanned = ScanState{};
  scanned.lengthPlusOne = StoredPlusOne(0);
  scanned.keptRoom = kMaxWordLength;
}

void StartFileWords(ScanState& scanned) {
  scanned.lengthPlusOne = StoredPlusOne(0);
  scanned.repeatCount = 0;
  scanned.keptBytes = 0;
  scanned.keptRoom = kMaxWordLength;
  scanned.heldLength = 0;
}

size_t ScanBytes(WordScan& target, const uint8_t* bytes, size_t length) {
  // The table may have filled on an earlier call: no byte is handled then.
  if (TableFull(target.words)) return 0;
  // A growing table's duplicate tests wait for later words where nothing the block
  // does depends on their answers: they are all settled before it returns.
  PendingWords pending;
  PendingWords* deferred = target.checkDuplicates && target.handOut == nullptr &&
                                   !target.showProgress && TableTakesBlock(target.words, length)
                               ? &pending
                               : nullptr;
  size_t handled = 0;
  // Without -o the loop carries no repeat logic at all, and without --utf8 none of
  // the character rules: ICU is asked only when --utf8 is given.
  if (target.rules.utf8Words) {
    PrepareCharacterTables();
    handled = target.rules.limitRepeats ? ScanBlock<true, true>(target, bytes, length, deferred)
                                        : ScanBlock<false, true>(target, bytes, length, deferred);
  } else {
    handled = target.rules.limitRepeats ? ScanBlock<true, false>(target, bytes, length, deferred)
                                        : ScanBlock<false, false>(target, bytes, length, deferred);
  }
  if (deferred != nullptr) SettleWords(target.words, pending);
  return handled;
}

void EndFileWords(WordScan& target) {
  // A word that runs to the last byte of a file ends there as at a delimiter, but only
  // when it holds an accepted byte. Not after a full table: the scan stopped there,
  // the file did not end.
  if (target.scan.heldLength != 0 && !TableFull(target.words)) {
    // PrepareCharacterTables has run: bytes are held only under --utf8.
    if (target.rules.limitRepeats) {
      EndHeldCharacters<true>(target);
    } else {
      EndHeldCharacters<false>(target);
    }
  }
  target.scan.heldLength = 0;
  if (target.scan.lengthPlusOne == StoredPlusOne(0) || TableFull(target.words)) return;
  WordCursor word = CursorOf(target.scan);
  if (target.rules.utf8Words) {
    FinishWord<true, true>(word, MakeWordLimits(target, nullptr), nullptr, nullptr);
  } else {
    FinishWord<true, false>(word, MakeWordLimits(target, nullptr), nullptr, nullptr);
  }
  KeepCursor(word, target, 0);
}

void GrowRecords(WordRecords& records) {
  // Doubled, so that a round's records are copied a few times at most.
  const size_t room = std::max(2 * records.room, records.size + kRecordRoom + 4096);
  std::unique_ptr<uint8_t[]> grown(new uint8_t[room]);
  if (records.size != 0) std::memcpy(grown.get(), records.bytes.get(), records.size);
  records.bytes = std::move(grown);
  records.room = room;
}

}  // namespace qlmr
