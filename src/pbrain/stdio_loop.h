// Runs a brain on standard input and output until END or the end of input.
#pragma once

#include "pbrain/protocol.h"

namespace pbrain {

// Reads lines (LF or CR LF; a longer line than kMaxLine is refused whole), answers each, flushes. Returns 0.
int RunOnStdio(Brain& brain);

}  // namespace pbrain
