// A caller's TCP connection for tests and benchmarks: a connected pair on the loopback
// interface.
#pragma once

#include <utility>

namespace host {

// {the accepted end (the door's), the connecting end (the caller's)}; the caller's end sends
// its keys at once (TCP_NODELAY). Throws std::runtime_error naming the step that failed.
std::pair<int, int> LoopbackTcpPair();

}  // namespace host
