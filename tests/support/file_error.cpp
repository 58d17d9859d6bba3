#include "tests/support/file_error.h"

#include "host/errors.h"

namespace qvltest {

int FileErrorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const host::FileError& e) {
    return e.Code();
  }
  return 0;
}

}  // namespace qvltest
