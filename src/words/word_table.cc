// STUB
#include "words/word_table.h"
namespace qlmr {
WordTable table;
void ResetWordTable() { table.nextIndex = 1; }
void StoreWord(const uint8_t*, size_t) {}
bool ContainsWord(const uint8_t*, size_t) { return false; }
bool TableFull() { return table.nextIndex == kSlotCount; }
int16_t WordCount() { return table.nextIndex - 1; }
std::string_view SlotWord(const uint8_t* slot) {
  return {reinterpret_cast<const char*>(slot + 1), slot[0]};
}
}  // namespace qlmr
