// The caller's keys: a line layer that decodes the key sequences of the caller's terminal
// (CSI and SS3 forms of the cursor, editing and function keys, and with utf8 the UTF-8
// characters) with the terminal's grammar (host/key_decoder.h, KeySource::kCaller) into
// what the kit reads from a PC caller: a character, or 0 followed by the scan code. A
// sequence left open waits in the kernel for a short time for its rest; an ESC that nothing
// follows is the ESC key. Only as many bytes are taken from the line below as make the next
// key, so what the caller sends stays queued there.
#pragma once

#include <memory>

#include "host/line.h"

namespace host {

// How long a started sequence waits for its rest (a lone ESC key waits this long).
constexpr int kCallerSequenceWaitMs = 100;

std::unique_ptr<Line> MakeKeyLine(std::unique_ptr<Line> inner, bool utf8);

}  // namespace host
