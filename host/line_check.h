// Whether a configured descriptor or device can carry a call, and why not (internal to
// host/): the reasons a misconfigured port reports.
#pragma once

#include <string>

namespace host {

// Empty when descriptor fd is open for `reading` (else writing) and is a socket, a pipe or
// a terminal; otherwise the reason ("descriptor 7 is not open").
std::string DescriptorProblem(int fd, bool reading);

// A serial device or pty opened read/write without becoming the controlling terminal, or -1
// with `problem` set ("not a serial device or pty").
int OpenLineDevice(const std::string& path, std::string& problem);

}  // namespace host
