// Waiting until another process blocks on a file lock, for tests of locking between
// processes.
#pragma once

#include <string>

namespace qvltest {

// Waits until /proc/locks lists a process blocked on a lock of the file at `path` (up to
// `ms` milliseconds); true when one is.
bool WaitForLockWaiter(const std::string& path, int ms = 5000);

}  // namespace qvltest
