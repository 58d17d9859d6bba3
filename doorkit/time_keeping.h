// Time accounting for a caller on line: the carrier check and one minute off `TimeLeft`
// at each clock-minute change, with the inactivity count during key waits.
// Exit codes: 1 carrier lost, 2 no time left, 3 inactivity.
#pragma once

#include "doorkit/kit.h"

namespace kit {

constexpr int kExitCarrierLost = 1;
constexpr int kExitTimeOver = 2;
constexpr int kExitInactivity = 3;

// Outside local mode: ends with code 1 without carrier; accounts a minute (TickMinute)
// when the clock's hour x 60 + minute differs from `LastMinuteStamp`.
void CheckOnline(Kit& k);
// One minute off `TimeLeft` (code 2 below 1); during a key wait one off the idle count
// (KeyWait::MinutePassed): a bell to the caller at 1, three bells, one second and code 3 at 0.
void TickMinute(Kit& k);
// Lets the caller's output go out and shows the local screen, then sleeps ms.
void Delay(Kit& k, int ms);

}  // namespace kit
