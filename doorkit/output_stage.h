// The kit's output stage, shared by the writers, the key waits and text display: the local
// console mirror, the abort watch and the rule for how often output looks for input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doorkit/kit.h"

namespace kit {

// Output looks for an abort key after this many characters (and after the last character
// of each write), so a long text costs a few status checks instead of one per character.
constexpr size_t kWatchEvery = 64;

// Rows 1..23 scroll on the local console while the status bar is on, 1..25 otherwise.
void SyncBottomRow(Kit& k);
// Mirrors caller output on the local console stream; BEL characters are left out unless
// withBells.
void EchoLocal(Kit& k, std::string_view bytes, bool withBells);
// One abort-watch step: takes a waiting key (caller first, then local), keeps or drops it
// by the abort rules. True when it was an abort key (`Aborted` is then set).
bool AbortWatch(Kit& k);
// Housekeeping during long output: an ending signal ends the program (code 1); the local
// screen is presented when `last` (a Clock::Ms() time, updated
// here) is long enough ago, so the sysop sees progress.
void OutputTick(Kit& k, int64_t& last);
// Lets the caller's output go out and shows the local screen, then sleeps ms.
void Delay(Kit& k, int ms);
// Upper case of a key (letters a..z only).
char UpperKey(char c);

}  // namespace kit
