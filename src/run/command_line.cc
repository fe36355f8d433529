// STUB: replaced by the command-line work.
#include "run/command_line.h"
namespace qlmr {
void ParseCommandLine() {}
int16_t ReadOptionNumber(std::string_view) { return 0; }
void CheckOutputName() {}
}  // namespace qlmr
