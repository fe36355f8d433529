// STUB
#include "run/help_screen.h"
#include "run/run_settings.h"
namespace qlmr {
void ShowHelp() { state.helpShown = true; }
}  // namespace qlmr
