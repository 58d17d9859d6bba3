// The kit's output stage, shared by the writers, the key waits and text display: the local
// console mirror, the abort watch and the keys it reads ahead from the local keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doorkit/kit.h"

namespace kit {

// Rows 1..23 scroll on the local console while the status bar is on, 1..25 otherwise.
void SyncBottomRow(Kit& k);
// Mirrors caller output on the local console stream; BEL characters are left out unless
// withBells.
void EchoLocal(Kit& k, std::string_view bytes, bool withBells);
// One abort-watch step, while the abort watch is on (KeyWait::EnableAbort): looks through what the
// caller (outside local mode) and the local keyboard have typed ahead, up to the first Enter, for
// the first abort key. That key is taken out (and kept for the next key read as typed, unless it is
// to be dropped) and the output stops (KeyWait::Abort); every other key stays queued, in order, for
// the next key read. An extended key (a cursor or function key) never counts, and keys after an
// Enter wait until the pause it answers has taken it. True when an abort key was found.
bool AbortWatch(Kit& k);
// Reads one byte of a waiting local key (LocalKeyReady, doorkit/input.h) as
// Console::ReadKey gives it.
uint8_t ReadLocalByte(Kit& k);
// Housekeeping during long output: an ending signal ends the program (code 1); the local
// screen is presented when `last` (a Clock::Ms() time, updated
// here) is long enough ago, so the sysop sees progress.
void OutputTick(Kit& k, int64_t& last);

}  // namespace kit
