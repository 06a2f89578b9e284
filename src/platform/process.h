// The process service of each backend: ending the program.
#pragma once

namespace pc {

// Ends the program with an exit code: flushes the console and gives back what the platform took.
[[noreturn]] void Exit(int code);

}  // namespace pc
