// STUB
#include "output/header_footer.h"
namespace qlmr {
void WriteHeader() {}
void WriteFooter() {}
void WriteRemarkLine() {}
}  // namespace qlmr
