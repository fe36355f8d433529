// Taking whole words at once: the scanner's fast path for short plain words. Most
// words are short and plain: for a word that starts a window of 16 bytes and ends
// inside it, with no cut and no repeat past the limit, the byte rules give the same as
// a few vector operations on the window, with no jump per byte. The bytes that -n or
// -g drop are left out of the word as appending only the others would; they never
// equal a kept byte, so they count no repeat. The filters are masks here, not
// branches, so that every combination of -i, -n and -g costs about the same; a scan
// with neither -n nor -g, the most common, has its own copy without them. Anything
// else is left to the byte rules (word_scanner.cc), which finish the words taken here
// too. The step is inline: kept in the scanner's one loop, the vector work on a word
// overlaps the duplicate test of the word before.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "common/run_settings.h"
#include "words/word_table.h"

// The whole-word step needs SSE2; a build for another machine, or one configured
// with QLMR_PLAIN_SCANNER, leaves every byte to the byte rules.
#if defined(__SSE2__) && defined(__x86_64__) && !defined(QLMR_PLAIN_SCANNER)
#define QLMR_WHOLE_WORDS 1
#include <emmintrin.h>
#endif

namespace qlmr {

#ifdef QLMR_WHOLE_WORDS
inline constexpr bool kWholeWordsBuilt = true;
#else
inline constexpr bool kWholeWordsBuilt = false;
#endif

// The whole-word step reads this many bytes from where a word starts.
inline constexpr size_t kWholeWordWindow = 16;

// A byte value in each of the 16 lanes of a window, so that the loop loads it at once
// rather than spreading it over the lanes again after every call.
struct alignas(16) Lanes {
  uint8_t byte[kWholeWordWindow];
};

inline Lanes AllLanes(uint8_t byte) {
  Lanes lanes;
  for (uint8_t& lane : lanes.byte) lane = byte;
  return lanes;
}

// What the settings ask of the whole-word step, as byte values and masks.
struct WholeWordRules {
  bool enabled;               // off when not built, or when -p names more than 4 bytes
  int punctuationCount;       // the bytes of 33 and up that -p makes delimiters
  Lanes punctuation[4];       // those bytes
  int64_t cutAtPlusOne;       // the -t length plus one, or a bound never reached
  int64_t maxRepeatsPlusOne;  // the -o limit plus one, as the settings store it
  bool dropsBytes;            // -n or -g: some bytes are left out of words
  Lanes dropDigits;           // 0xFF under -n, else 0
  Lanes dropNonAlphanumeric;  // 0xFF under -g, else 0
  Lanes caseFrom;             // 'a' under -i, 'A' under --lower-case: the letters that change
  Lanes caseFlip;             // 0x20 when letters change case, else 0
  bool changesCase;           // -i or --lower-case
};

// The rules for `settings`; `cutAtPlusOne` as the byte rules use it.
inline WholeWordRules MakeWholeWordRules(const RunSettings& settings, int64_t cutAtPlusOne) {
  WholeWordRules rules{};
  rules.enabled = kWholeWordsBuilt;
  // Under --utf8 -p's punctuation is the bytes below 128 only.
  if (settings.cutAtPunctuation) {
    for (int code = 33; code < (settings.utf8Words ? 128 : 256); ++code) {
      if (!settings.punctuation[code]) continue;
      // More members would cost a comparison each in every window.
      if (rules.punctuationCount == static_cast<int>(std::size(rules.punctuation))) {
        rules.enabled = false;
        break;
      }
      rules.punctuation[rules.punctuationCount++] = AllLanes(static_cast<uint8_t>(code));
    }
  }
  rules.cutAtPlusOne = cutAtPlusOne;
  rules.maxRepeatsPlusOne = settings.maxRepeats;
  rules.dropsBytes = settings.ignoreNumbers || settings.ignoreNonAlphanumeric;
  rules.dropDigits = AllLanes(settings.ignoreNumbers ? 0xFF : 0);
  rules.dropNonAlphanumeric = AllLanes(settings.ignoreNonAlphanumeric ? 0xFF : 0);
  rules.caseFrom = AllLanes(settings.caseMapping == CaseMapping::kLower ? 'A' : 'a');
  rules.caseFlip = AllLanes(settings.caseMapping == CaseMapping::kAsGiven ? 0 : 0x20);
  rules.changesCase = settings.caseMapping != CaseMapping::kAsGiven;
  return rules;
}

// One word taken whole, with the delimiter that ended it: held as two numbers, as the
// word table's duplicate test takes it, so that a word not stored never goes through
// memory.
struct TakenWord {
  uint64_t low;    // bytes 0 to 7 as stored, byte k in bits 8k to 8k + 7
  uint64_t high;   // bytes 8 to 15 likewise; those past the word mean nothing
  uint8_t length;  // the bytes that go into the word, 0 to 15
};

// The number of the lowest bit set in `bits`, which must not be 0: without the
// instruction set's own count (BMI), std::countr_zero also tests for 0 first, and the
// step's masks are never 0 where it counts.
inline int LowestBit(unsigned bits) { return __builtin_ctz(bits); }

// What a window of 16 bytes holds, one bit per byte, byte k in bit k.
struct WindowMarks {
  unsigned ends;     // delimiters
  unsigned dropped;  // bytes that -n or -g leave out
  unsigned repeats;  // under -o, word bytes equal to the byte before them
  unsigned high;     // under --utf8, bytes of 128 and up
};

// Closes the kept bytes of a word taken whole (`low` and `high`, as in TakenWord) up
// over the dropped bytes marked in `closedUp`, as appending only the kept bytes would.
// Under -o (`limitRepeats`) counts the repeats of the closed-up word of `length`
// bytes; false when they could pass the limit of `maxRepeatsPlusOne`. Out of line and
// given no rules, so that neither the rules nor the word of the hot path ever need to
// be in memory.
bool CloseUp(uint64_t& low, uint64_t& high, unsigned closedUp, size_t length,
             int64_t maxRepeatsPlusOne, int64_t repeatCount, bool limitRepeats);

#ifdef QLMR_WHOLE_WORDS
namespace sse2 {

inline __m128i Bytes16(int byte) { return _mm_set1_epi8(static_cast<char>(byte)); }

inline __m128i Load(const Lanes& lanes) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.byte));
}

// The bytes from `low` to `low + span`.
inline __m128i InRange(__m128i bytes, __m128i low, int span) {
  const __m128i offset = _mm_sub_epi8(bytes, low);
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, Bytes16(span)), offset);
}

inline __m128i InRange(__m128i bytes, int low, int span) {
  return InRange(bytes, Bytes16(low), span);
}

// The bits set in a mask of 16 bits, by a table: the x86-64 baseline has no popcnt
// instruction, and std::popcount would call a library routine.
inline int MarkedBits(unsigned bits) {
  static constexpr std::array<uint8_t, 256> kCounts = [] {
    std::array<uint8_t, 256> counts{};
    for (unsigned byte = 0; byte < 256; ++byte) {
      for (unsigned bit = byte; bit != 0; bit &= bit - 1) ++counts[byte];
    }
    return counts;
  }();
  return kCounts[bits & 0xFF] + kCounts[(bits >> 8) & 0xFF];
}

}  // namespace sse2

// The delimiters among 16 bytes, a bit each: bytes 0 to 32 end words, and so does the
// punctuation of -p.
[[gnu::always_inline]] inline unsigned Delimiters(__m128i window, const WholeWordRules& rules) {
  using namespace sse2;
  __m128i delimiters = _mm_cmpeq_epi8(_mm_max_epu8(window, Bytes16(32)), Bytes16(32));
  for (int member = 0; member < rules.punctuationCount; ++member) {
    delimiters = _mm_or_si128(delimiters, _mm_cmpeq_epi8(window, Load(rules.punctuation[member])));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(delimiters));
}

// What the window of 16 bytes at `start` holds (`kUtf8`: under --utf8, where a byte of
// 128 and up is part of a character that the character rules decide on): the delimiter test, -n's
// digits and -g's set, lane by lane. The unit tests hold them against the sets of the records for
// every byte value. `kDrops`: -n or -g may leave bytes out; without either the window
// needs no classes but the delimiters, and the most common runs skip the rest.
template <bool kLimitRepeats, bool kUtf8 = false, bool kDrops = true>
[[gnu::always_inline]] inline WindowMarks MarkWindow(const uint8_t* start,
                                                     const WholeWordRules& rules) {
  using namespace sse2;
  const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
  WindowMarks marks{Delimiters(window, rules), 0, 0, 0};
  if constexpr (kDrops) {
    // -g keeps letters of either case, digits and byte 255; -n drops the digits.
    const __m128i digits = InRange(window, '0', 9);
    const __m128i alphanumeric =
        _mm_or_si128(_mm_or_si128(InRange(_mm_or_si128(window, Bytes16(0x20)), 'a', 25), digits),
                     _mm_cmpeq_epi8(window, Bytes16(0xFF)));
    const __m128i dropped =
        _mm_or_si128(_mm_and_si128(digits, Load(rules.dropDigits)),
                     _mm_andnot_si128(alphanumeric, Load(rules.dropNonAlphanumeric)));
    marks.dropped = static_cast<unsigned>(_mm_movemask_epi8(dropped));
  }
  if constexpr (kUtf8) marks.high = static_cast<unsigned>(_mm_movemask_epi8(window));
  if constexpr (kLimitRepeats) {
    // Only repeats among bytes that go into words matter.
    const __m128i before = _mm_slli_si128(window, 1);
    marks.repeats = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(window, before))) &
                    ~(marks.ends | marks.dropped);
  }
  return marks;
}

// 16 bytes as they go into a word: -i turns a-z into A-Z, --lower-case
// A-Z into a-z, by the one bit that tells a letter's two cases apart.
[[gnu::always_inline]] inline __m128i InCase(__m128i bytes, const WholeWordRules& rules) {
  using namespace sse2;
  const __m128i flip =
      _mm_and_si128(InRange(bytes, Load(rules.caseFrom), 25), Load(rules.caseFlip));
  return _mm_xor_si128(bytes, flip);
}

// The same for a word taken whole, into `taken`.
[[gnu::always_inline]] inline void StoreCase(const uint8_t* word, const WholeWordRules& rules,
                                             TakenWord& taken) {
  // Most runs change no case: the bytes as read then, with no vector work (the step is
  // built for x86-64 only, whose byte order is that of TakenWord).
  if (!rules.changesCase) {
    std::memcpy(&taken.low, word, sizeof taken.low);
    std::memcpy(&taken.high, word + 8, sizeof taken.high);
    return;
  }
  const __m128i stored = InCase(_mm_loadu_si128(reinterpret_cast<const __m128i*>(word)), rules);
  taken.low = static_cast<uint64_t>(_mm_cvtsi128_si64(stored));
  taken.high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(stored, stored)));
}

// The word that starts at byte `at` of the window marked by `marks` (`word` points at
// it), into `taken`. Returns the bytes it takes, the word's and its delimiter's; 0 when
// it cannot be taken whole, and then `runsPast` tells whether it runs past the window.
// `kDrops` as for MarkWindow.
template <bool kLimitRepeats, bool kUtf8 = false, bool kDrops = true>
[[gnu::always_inline]] inline size_t TakeWord(const WindowMarks& marks, unsigned at,
                                              const uint8_t* word, const WholeWordRules& rules,
                                              int64_t repeatCount, TakenWord& taken,
                                              bool& runsPast) {
  const unsigned ends = marks.ends >> at;
  if (ends == 0) {
    runsPast = true;
    return 0;
  }
  const unsigned inWord = (ends & (0u - ends)) - 1;
  // Under --utf8 a word with a byte of 128 and up is the character rules' to take.
  if constexpr (kUtf8) {
    if (((marks.high >> at) & inWord) != 0) return 0;
  }
  unsigned kept = inWord;
  int length = LowestBit(inWord + 1);
  unsigned closedUp = 0;    // dropped bytes with a kept byte after them
  bool dropsAtEnd = false;  // dropped bytes after the last kept one
  const unsigned dropped = kDrops ? (marks.dropped >> at) & inWord : 0;
  if (dropped != 0) {
    kept = inWord & ~dropped;
    const unsigned upToLastKept = kept == 0 ? 0 : (2u << (31 - std::countl_zero(kept))) - 1;
    closedUp = dropped & upToLastKept;
    dropsAtEnd = (dropped & ~upToLastKept) != 0;
    length = sse2::MarkedBits(kept);
  }
  // A cut before the delimiter. A cut at the delimiter ends the word there just the
  // same, but a cut at a dropped byte would consume it and start a new word.
  if (length + 1 > rules.cutAtPlusOne || (dropsAtEnd && length + 1 == rules.cutAtPlusOne)) {
    return 0;
  }
  if constexpr (kLimitRepeats) {
    // With no byte dropped before it, each kept byte after the first has the one
    // before it as the last accepted byte. The first may repeat the byte accepted
    // before the word: it is counted as if it did, and a word that could then go past
    // the limit is left to the byte rules, which know. (A word's first byte is never
    // marked: a byte equal to the delimiter before it is a delimiter too.) A word with
    // bytes closed up is counted once it is.
    if (closedUp == 0 && repeatCount + 1 + sse2::MarkedBits((marks.repeats >> at) & kept) >
                             rules.maxRepeatsPlusOne) {
      return 0;
    }
  }
  StoreCase(word, rules, taken);
  if (closedUp != 0) [[unlikely]] {
    // Copies, so that only they go through memory.
    uint64_t low = taken.low;
    uint64_t high = taken.high;
    if (!CloseUp(low, high, closedUp, static_cast<size_t>(length), rules.maxRepeatsPlusOne,
                 repeatCount, kLimitRepeats)) {
      return 0;
    }
    taken.low = low;
    taken.high = high;
  }
  taken.length = static_cast<uint8_t>(length);
  return static_cast<size_t>(LowestBit(ends)) + 1;
}

// A word of 16 bytes or more, which no window holds with its delimiter: where no byte
// is dropped and no repeat counted (neither -n, -g nor -o), the byte rules only copy
// its bytes, case changed, into the word buffer until the delimiter, and this does the
// same 16 bytes at a time. `word` is where the word starts; each window read must start
// at `lastWindow` at the latest, and `buffer` has room for kMaxWordLength bytes and 16
// more. Returns the bytes it takes, the word's and its delimiter's, with the word's
// length in `length`; 0 when the byte rules must take it: a word of more bytes than
// are kept, one that runs past the last window, a cut (-t) inside it, or under --utf8
// a byte of 128 and up, which the character rules decide on.
template <bool kUtf8>
[[gnu::always_inline]] inline size_t TakeLongWord(const uint8_t* word, const uint8_t* lastWindow,
                                                  const WholeWordRules& rules, uint8_t* buffer,
                                                  size_t& length) {
  for (size_t at = 0; at < kMaxWordLength; at += kWholeWordWindow) {
    if (word + at > lastWindow) return 0;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word + at));
    const unsigned ends = Delimiters(bytes, rules);
    // The bytes after the delimiter land in the buffer's room too; they mean nothing.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + at),
                     rules.changesCase ? InCase(bytes, rules) : bytes);
    const unsigned inWord = (ends & (0u - ends)) - 1;
    if constexpr (kUtf8) {
      if ((static_cast<unsigned>(_mm_movemask_epi8(bytes)) & inWord) != 0) return 0;
    }
    if (ends == 0) continue;
    length = at + static_cast<size_t>(LowestBit(ends));
    if (static_cast<int64_t>(length) + 1 > rules.cutAtPlusOne) return 0;
    return length + 1;
  }
  return 0;
}

#else
template <bool kLimitRepeats, bool kUtf8 = false, bool kDrops = true>
WindowMarks MarkWindow(const uint8_t*, const WholeWordRules&) {
  return {};
}

template <bool kLimitRepeats, bool kUtf8 = false, bool kDrops = true>
size_t TakeWord(const WindowMarks&, unsigned, const uint8_t*, const WholeWordRules&, int64_t,
                TakenWord&, bool&) {
  return 0;
}

template <bool kUtf8>
size_t TakeLongWord(const uint8_t*, const uint8_t*, const WholeWordRules&, uint8_t*, size_t&) {
  return 0;
}
#endif

}  // namespace qlmr
