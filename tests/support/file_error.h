// The DOS error number a file operation fails with.
#pragma once

#include <functional>

namespace qvltest {

// The code of the host::FileError that `f` throws, or 0 when it throws none.
int FileErrorCode(const std::function<void()>& f);

}  // namespace qvltest
