// STUB
#include "output/word_sorter.h"
namespace qlmr {
bool WordLess(std::string_view a, std::string_view b) { return a < b; }
void SortWords(WordTable&, int, int) {}
void SortRange(WordTable&, int, int) {}
}  // namespace qlmr
