// A connected TCP pair on the loopback interface, for tests of a caller's TCP line.
#pragma once

#include <utility>

namespace qvltest {

// The accepted end (the door's) and the connecting end (the caller's); throws when the
// machine has no loopback interface to listen on.
std::pair<int, int> LoopbackTcpPair();

}  // namespace qvltest
