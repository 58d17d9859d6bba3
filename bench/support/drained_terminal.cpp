/*
 * Opens a pty pair and drains its master on a thread, which the destructor ends by closing the
 * descriptors before joining.
 */
#include "bench/support/drained_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace bench {

DrainedTerminal::DrainedTerminal(const std::function<void()>& onReader) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  // Returning here leaves path empty and no thread started.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  path = ptsname(master_);
  slave_ = open(path.c_str(), O_RDWR | O_NOCTTY);
  // Copies onReader, as the caller's temporary may die before the thread runs.
  reader_ = std::thread([fd = master_, onReader] {
    if (onReader) onReader();
    std::vector<char> buf(1 << 16);
    while (read(fd, buf.data(), buf.size()) > 0) {
    }
  });
}

DrainedTerminal::~DrainedTerminal() {
  if (slave_ >= 0) close(slave_);  // the last slave gone, the reader's read ends
  if (master_ >= 0) close(master_);
  // Destroying a joinable std::thread would terminate the program.
  if (reader_.joinable()) reader_.join();
}

}  // namespace bench
