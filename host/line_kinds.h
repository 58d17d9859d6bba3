// The kinds of caller line behind host::OpenPort (internal to host/).
#pragma once

#include <memory>
#include <string>

#include "host/line.h"

namespace host {

// A line on descriptors: read from `readFd`, write to `writeFd` (the same for a socket or a
// tty). `owned` descriptors are closed with the line. Unusable descriptors give a line
// without a driver.
std::unique_ptr<Line> MakeFdLine(int readFd, int writeFd, bool owned, bool telnet,
                                 bool standardStreams);

}  // namespace host
