// The fuzz target's pause after an error line: none, so that a failing input costs no second.
#include "WaveUI.h"

namespace ampliva {

void ErrorPause() {}

} // namespace ampliva
