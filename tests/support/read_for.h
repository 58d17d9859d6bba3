// Reading what a peer sent, for tests of lines and sockets.
#pragma once

#include <cstddef>
#include <string>

namespace qvltest {

// Reads from fd until `want` bytes have come, the peer closed or `ms` milliseconds passed.
std::string ReadFor(int fd, size_t want, int ms);

}  // namespace qvltest
