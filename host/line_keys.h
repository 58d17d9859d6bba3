// The caller's keys: a line layer that decodes the key sequences of the caller's terminal
// (CSI and SS3 forms of the cursor, editing and function keys, and with utf8 the UTF-8
// characters) with the terminal's grammar (host/key_decoder.h, KeySource::kCaller) into
// what the kit reads from a PC caller: a character, or 0 followed by the scan code. A
// sequence left open waits in the kernel for a short time for its rest; an ESC that nothing
// follows is the ESC key. Only as many bytes are taken from the line below as make the next
// key, so what the caller sends stays queued there. With a trace, each key's bytes go there
// as one record with the key bytes they made ("keys: received 1B 5B 41, keys 00 48"), and
// each sequence that made none ("keys: dropped 1B 5B 39 39 7E"); of a longer run of bytes
// (the rest of an over-long sequence) the first kTraceBytes and the count.
#pragma once

#include <cstddef>
#include <memory>

#include "host/line.h"

namespace host {

// How long a started sequence waits for its rest (a lone ESC key waits this long).
constexpr int kCallerSequenceWaitMs = 100;
constexpr size_t kTraceBytes = 32;

class EventLog;

std::unique_ptr<Line> MakeKeyLine(std::unique_ptr<Line> inner, bool utf8,
                                  EventLog* trace = nullptr);

}  // namespace host
