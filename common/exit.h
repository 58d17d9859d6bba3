// The one way a program ends: throw ProgramExit from any depth; main catches it, runs the
// program's exit procedures and returns the code to the operating system.
#pragma once

namespace qvl {

struct ProgramExit {
  int code;
};

[[noreturn]] inline void Halt(int code) { throw ProgramExit{code}; }

}  // namespace qvl
