// Standard error for the door's last lines. Under inetd or a socket-activated service it is
// the caller's connection itself, so a write to it must never wait for ever on a caller who
// does not read.
#pragma once

#include <string_view>

namespace host {

// Writes bytes to standard error, waiting at most a second for room each time the stream is
// full; when a wait runs out the rest is dropped, and so is everything written later.
void WriteStandardError(std::string_view bytes);

}  // namespace host
