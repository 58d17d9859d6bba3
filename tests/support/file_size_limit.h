// A full disk for a test: a child process whose files cannot grow past a limit.
#pragma once

#include <cstdint>
#include <functional>

namespace qvltest {

// Runs body in a child process whose files cannot grow past `limit` bytes (writes beyond
// fail with EFBIG, as on a full disk); the child's exit code (99 when body throws, 128 plus
// the signal's number when a signal ended it).
int WithFileSizeLimit(uint64_t limit, const std::function<int()>& body);

}  // namespace qvltest
