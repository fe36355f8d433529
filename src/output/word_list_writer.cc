// STUB
#include "output/word_list_writer.h"
namespace qlmr {
void WriteWordList() {}
}  // namespace qlmr
