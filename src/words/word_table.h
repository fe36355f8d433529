// The store of accepted words: 15,000 slots numbered from 1, of which 14,999 can be
// filled, each referring to a word of 1 to 255 bytes kept in one arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qlmr {

inline constexpr int kSlotCount = 15000;
inline constexpr int kMaxWords = kSlotCount - 1;
inline constexpr int kMaxWordLength = 255;
// The bytes after a word that ContainsPaddedWord may read; what they hold does not
// matter.
inline constexpr size_t kWordPadding = 16;

struct WordTable {
  // slots[1] to slots[nextIndex - 1] refer to the stored words, in the order stored
  // (until the sorter exchanges them). Each points at a length byte followed by the
  // word's bytes. slots[0] is never used.
  const uint8_t* slots[kSlotCount + 1];
  int16_t nextIndex;  // the next free slot, 1 when empty (scanner, writer)
};

extern WordTable table;

// Empties the table and its duplicate index. The arena is not cleared: nothing
// reads a byte of it that was not written by StoreWord.
void ResetWordTable();

// Copies `word` (1 to 255 bytes) into the arena and puts it into slot `nextIndex`.
// Expects the table not to be full; on a full table, or for a length outside 1 to
// 255, it stores nothing.
void StoreWord(const uint8_t* word, size_t length);

// True when a stored word has exactly these bytes.
bool ContainsWord(const uint8_t* word, size_t length);

// ContainsWord for a word of 1 to 255 bytes that kWordPadding readable bytes follow
// (the scanner's word buffer): it reads the word in whole 16-byte pieces.
bool ContainsPaddedWord(const uint8_t* word, size_t length);

// ContainsWord for a word of 1 to 16 bytes given as two numbers: byte k of the word in
// bits 8k to 8k + 7 of `low` (k below 8) or of `high` (k from 8 on); the bits past the
// word may hold anything. Lets the scanner look a word up without storing it first.
bool ContainsShortWord(uint64_t low, uint64_t high, size_t length);

// True when `nextIndex` is 15,000.
bool TableFull();

// `nextIndex` - 1.
int16_t WordCount();

// The bytes of the word that `slot` refers to.
std::string_view SlotWord(const uint8_t* slot);

}  // namespace qlmr
