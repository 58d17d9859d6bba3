// Standard error for the door's last lines. Under inetd or a socket-activated service it is
// the caller's connection itself, so a write to it must never wait for ever on a caller who
// does not read; and under a board that runs its doors on a pty it is the caller's terminal,
// so a program may divert what it would write there (host paths, the console's own lines)
// away from the caller.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Writes bytes to standard error, waiting at most a second for room each time the stream is
// full; when a wait runs out the rest is dropped, and so is everything written later. Once
// DivertStandardError has been called the bytes go to its sink instead, a line at a time.
void WriteStandardError(std::string_view bytes);

// From now on WriteStandardError hands each line (without its line end; empty lines are
// skipped) to `sink` and writes nothing to standard error.
void DivertStandardError(std::function<void(std::string_view line)> sink);

// True when standard error is the caller's line of one of the QVL_COMn values given ("stdio",
// "fd:N", "fd:R,W", a device path, with any prefixes): the same socket, pipe or file as one
// of the line's descriptors (device and inode), or the same terminal (device number), so
// what is written there reaches the caller.
bool StandardErrorIsCallerLine(const std::vector<std::string>& portValues);

}  // namespace host
