// The store of accepted words: slots numbered from 1, each referring to a word of 1 to
// 255 bytes kept in an arena, and an index beside them for the duplicate test. The
// default table has 15,000 slots, of which 14,999 can be filled, all in static
// storage; a table with another limit (or with counts) grows as words arrive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qlmr {

inline constexpr int kSlotCount = 15000;
inline constexpr int kMaxWords = kSlotCount - 1;
inline constexpr int kMaxWordLength = 255;
// The bytes after a word that ContainsPaddedWord may read; what they hold does not
// matter.
inline constexpr size_t kWordPadding = 16;
// In a table that counts, each stored word's count (64 bits) follows its bytes in the
// arena, so that the count moves with the word's slot.
inline constexpr size_t kCountBytes = 8;

struct GrowingEntry;

// A table's storage is either the static default (slots, arena and index allocated
// with the program, nothing grows) or grows in large steps: the arena in chunks that
// never move (slots point into them), the slots by doubling, and the index by
// doubling. Nothing is allocated per word. The fields below `slots` and `nextIndex`
// belong to word_table.cc. Several tables can exist side by side: only the run's
// `table` has the static storage, and any other starts with ResetWordTable or
// SetWordLimit.
struct WordTable {
  // slots[1] to slots[nextIndex - 1] refer to the stored words, in the order stored
  // (until the sorter exchanges them). Each points at a length byte followed by the
  // word's bytes. slots[0] is never used.
  const uint8_t** slots;
  int64_t nextIndex;  // the next free slot, 1 when empty (scanner, writer)
  int64_t maxWords;   // the most words it takes; 0: as many as memory allows
  bool growing;       // the storage grows (any table but the default)
  bool countWords;    // each word carries the number of times it was met
  bool outOfMemory;   // the storage could not grow: the table takes no more words
  bool indexKept;     // a growing table's index follows every word (else the first
                      // lookup makes it)
  // 0, or the bytes a growing table may take (TableBytes): once a store reaches them
  // the table is over budget, and full until it is emptied.
  size_t memoryLimit;
  bool overBudget;

  // Growing storage (unused by the default table).
  int64_t slotCapacity;  // slots allocated, slot 0 included
  uint8_t** chunks;      // the arena's chunks, in the order filled
  size_t chunkCount;     // chunks in use
  size_t chunkCapacity;  // room in `chunks`
  size_t chunkUsed;      // bytes used in the last chunk
  GrowingEntry* index;   // the duplicate index (word_table.cc)
  size_t indexMask;      // entries in the index minus one (a power of two)
  int64_t indexEntries;  // filled entries
  uint64_t indexLife;    // tells this index from every earlier one of any table
  // Where a growing table's lookups wait (PendingWords): the words of 1 to 15 bytes its
  // lookups found lately, kRecentWords of them, each as RecentKeyOf makes it; nullptr
  // until the first batch is settled, and in a table that counts.
  uint64_t* recent;
};

// The run's one table.
extern WordTable table;

// Empties `words` and gives back any storage it grew; `table` becomes the static
// default table of 14,999 words. The default arena is not cleared: nothing reads a
// byte of it that was not written by StoreWord.
void ResetWordTable(WordTable& words);

// Makes the empty `words` hold `maxWords` words (0: no limit but memory), each with
// its count when `countWords`. The default (14,999 words, no counts) keeps the static
// storage; anything else grows as words arrive.
// A table that no word will be looked up in (`lookups` false: no duplicate test)
// keeps no index as words arrive; a lookup then makes one, and must not come from
// two threads at once.
void SetWordLimit(WordTable& words, int64_t maxWords, bool countWords, bool lookups = true);

// Copies `word` (1 to 255 bytes) into the arena and puts it into slot `nextIndex`, its
// count 1. Expects the table not to be full; on a full table, or for a length outside
// 1 to 255, it stores nothing. When growing fails, `outOfMemory` is set and the table
// is full from then on.
void StoreWord(WordTable& words, const uint8_t* word, size_t length);

// True when a stored word has exactly these bytes. In a table that counts, a word
// found also counts one more occurrence: the scanner asks once per word it meets.
bool ContainsWord(WordTable& words, const uint8_t* word, size_t length);

// ContainsWord for a word of 1 to 255 bytes that kWordPadding readable bytes follow
// (the scanner's word buffer): it reads the word in whole 16-byte pieces.
bool ContainsPaddedWord(WordTable& words, const uint8_t* word, size_t length);

// ContainsWord for a word of 1 to 16 bytes given as two numbers: byte k of the word in
// bits 8k to 8k + 7 of `low` (k below 8) or of `high` (k from 8 on); the bits past the
// word may hold anything. Lets the scanner look a word up without storing it first.
bool ContainsShortWord(WordTable& words, uint64_t low, uint64_t high, size_t length);

// True when the table takes no further word: it holds `maxWords` words (for the
// default table `nextIndex` is then 15,000), its storage could not grow, or it is
// over its memory limit.
bool TableFull(const WordTable& words);

// The memory a growing table takes with its words sorted: the bytes of its words, the
// slots in use, and the larger of the index its next word needs and the keys the sort
// takes in its place. 0 for the default table, whose storage is static.
size_t TableBytes(const WordTable& words);

// `nextIndex` - 1.
int64_t WordCount(const WordTable& words);

// Gives back the duplicate index of a growing table once no word will be stored or
// looked up any more, so that the sort has its memory. The default table keeps its
// static index.
void EndWordLookups(WordTable& words);

// The message that says why the full `words` took no more words: `name` is the file
// whose scan it stopped, as its name line shows it. Not for a table that ran out of
// memory: that ends the run without a list, and the driver reports it.
std::string TableFullText(const WordTable& words, std::string_view name,
                          bool standardInput = false);

// The bytes of the word that `slot` refers to.
std::string_view SlotWord(const uint8_t* slot);

// The times the word that `slot` refers to was met; only in a table that counts.
uint64_t SlotCount(const uint8_t* slot);

// Stores each word of `records` that `words` does not hold yet, in the order met, as
// ContainsPaddedWord and StoreWord would one word after the other: in a table that
// counts, a word held counts one more. `records` holds `size` bytes of words, each a
// length byte (1 to 255) and that many bytes, and kWordPadding readable bytes after
// them. With `counted`, each word's bytes are followed by the times it was met (32
// bits, in the machine's order), which a table that counts adds to its count. The words are hashed
// some at a time and their index entries fetched ahead, so that the waits for memory overlap. False
// when the table filled (or memory ran out) before the last word; the words after it are not looked
// at.
bool StoreNewWords(WordTable& words, const uint8_t* records, size_t size, bool counted);

// The first eight bytes from `bytes` (which must have eight readable bytes) as
// WordShard takes them.
inline uint64_t FirstEightBytes(const uint8_t* bytes) {
  uint64_t first = 0;
  for (int k = 0; k < 8; ++k) first |= uint64_t{bytes[k]} << (8 * k);
  return first;
}

// Words whose duplicate test waits for some of the words after them: a growing table's
// index entries lie all over memory, so the scanner collects the words it ends in
// batches of kPendingWords; a full batch is hashed and its index entries fetched; once
// the next batch is full, those entries have arrived and the stored words they refer
// to are fetched; and its tests come once the batch after that is full. Each
// word is still tested and stored after the words before it, so the table ends up
// exactly as with the tests made at once. Only where the table cannot fill before the
// pending words are settled (TableTakesBlock): until then it cannot say which word
// filled it.
inline constexpr size_t kPendingWords = 64;

struct PendingWord {
  uint64_t low;  // a word of up to 16 bytes, as ContainsShortWord takes it
  uint64_t high;
  size_t length;
  uint64_t hash;  // made when its batch is full
};

// Three batches: the one being filled, the one whose index entries are on their way,
// and the one whose stored words are. A word of more than 16 bytes is copied, padded,
// into the row of its place.
struct PendingWords {
  size_t filling = 0;  // 0 to 2: the batch being filled
  size_t count = 0;    // the words in it
  size_t fetched = 0;  // the words of the batch before it (filling + 2), their entries fetched
  size_t ready = 0;    // the words of the one before that (filling + 1), their words fetched
  PendingWord word[3][kPendingWords];
  uint8_t longBytes[3][kPendingWords][kMaxWordLength + kWordPadding];
};

// True when `words` grows, its index is too large for the processor's caches, and,
// whatever words `bytes` bytes of text (and a word begun before them) hold, storing
// them all leaves it below its word limit and its memory limit: only running out of
// memory could fill it. Its lookups may then wait.
bool TableTakesBlock(const WordTable& words, size_t bytes);

// Hashes the full batch being filled and fetches its entries, fetches the stored words
// of the entries of the batch before it, then tests and stores the words of the batch
// before that, oldest first, which is filled next.
void FetchPendingWords(WordTable& words, PendingWords& pending);

// A word met again and again is found at once among the words found lately (a table
// of 64 KiB, which the processor's caches hold) and needs no lookup in the index: a
// word there is in the table, which never loses a word until it is emptied. A word of
// 1 to 15 bytes, `low` and `high` as ContainsShortWord takes them, is kept there as
// its bytes, the bits past them cleared, with its length in byte 15.
inline constexpr int kRecentWordBits = 12;
inline constexpr size_t kRecentWords = size_t{1} << kRecentWordBits;

struct RecentKey {
  uint64_t low;
  uint64_t high;
};

// For each length of 0 to 15: the bits of `low` and of `high` that a word of that
// length keeps, and its length in byte 15; by a table, since it is made for most words
// the scanner ends.
struct RecentMask {
  uint64_t keepLow;
  uint64_t keepHigh;
  uint64_t length;
};

inline constexpr std::array<RecentMask, 16> kRecentMasks = [] {
  std::array<RecentMask, 16> masks{};
  for (size_t length = 0; length < masks.size(); ++length) {
    const size_t bits = 8 * length;
    masks[length] = {bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1,
                     bits <= 64 ? 0 : (uint64_t{1} << (bits - 64)) - 1, uint64_t{length} << 56};
  }
  return masks;
}();

inline RecentKey RecentKeyOf(uint64_t low, uint64_t high, size_t length) {
  const RecentMask& mask = kRecentMasks[length];
  return {low & mask.keepLow, (high & mask.keepHigh) | mask.length};
}

// The first of the two numbers of `key`'s place among the recent words.
inline size_t RecentPlace(const RecentKey& key) {
  const uint64_t mixed = (key.low ^ (key.high * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
  return 2 * static_cast<size_t>(mixed >> (64 - kRecentWordBits));
}

// Queues a word for the duplicate test of a growing table, as ContainsShortWord and
// then StoreWord would take it; a word found lately needs no test.
inline void DeferShortWord(WordTable& words, PendingWords& pending, uint64_t low, uint64_t high,
                           size_t length) {
  if (pending.count == kPendingWords) FetchPendingWords(words, pending);
  // The hash is made with the batch.
  PendingWord& queued = pending.word[pending.filling][pending.count];
  queued.low = low;
  queued.high = high;
  queued.length = length;
  // Written either way and counted only when not found lately: whether a word is
  // there cannot be foreseen, and a jump on it would often be taken the wrong way.
  bool found = false;
  if (length < 16 && words.recent != nullptr) {
    const RecentKey key = RecentKeyOf(low, high, length);
    const uint64_t* place = words.recent + RecentPlace(key);
    found = ((place[0] ^ key.low) | (place[1] ^ key.high)) == 0;
  }
  pending.count += found ? 0 : 1;
}

// The same for a word that kWordPadding readable bytes follow, as ContainsPaddedWord
// takes it.
inline void DeferPaddedWord(WordTable& words, PendingWords& pending, const uint8_t* word,
                            size_t length) {
  if (length <= 16) {
    DeferShortWord(words, pending, FirstEightBytes(word), FirstEightBytes(word + 8), length);
    return;
  }
  if (pending.count == kPendingWords) FetchPendingWords(words, pending);
  std::memcpy(pending.longBytes[pending.filling][pending.count], word, length + kWordPadding);
  pending.word[pending.filling][pending.count++] = {0, 0, length, 0};
}

// Tests and stores every queued word, oldest first.
void SettleWords(WordTable& words, PendingWords& pending);

// Which of 2^`bits` tables a word of `length` bytes (1 to 255) belongs to where words
// are spread over several by their bytes: a mix of its length and its first eight
// bytes, `first` holding byte k in bits 8k to 8k + 7 (the bits past the word may
// hold anything).
inline size_t WordShard(uint64_t first, size_t length, int bits) {
  if (bits == 0) return 0;
  const uint64_t kept = length >= 8 ? first : first & ((uint64_t{1} << (8 * length)) - 1);
  return static_cast<size_t>(((kept ^ length) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// Which of `parts` (1 to 2^32) parts a word belongs to where words are shared out by
// their bytes, `first` and `length` as WordShard takes them.
inline size_t WordPart(uint64_t first, size_t length, size_t parts) {
  return static_cast<size_t>((WordShard(first, length, 32) * parts) >> 32);
}

// Puts `count` words that other tables hold into the next slots of `words`, in the
// order given, as if they had been stored in that order (a parallel scan gathers its
// threads' tables this way). Those tables must outlive every use of `words`; no index
// entry is made, so no word may be looked up in `words` afterwards. False when
// memory ran out, or when the words would not fit below the limit.
bool AdoptWords(WordTable& words, const uint8_t* const* slots, int64_t count);

// AdoptWords for words that the caller puts in place itself: makes room for `count`
// (at least 1) more slots after the last and returns the first of them, which the caller must fill
// (several threads may each fill a part) before the table is used. nullptr when memory
// ran out, or when the words would not fit below the limit.
const uint8_t** AddSlots(WordTable& words, int64_t count);

}  // namespace qlmr
