#include "doorkit/time_keeping.h"

#include "common/exit.h"
#include "doorkit/fossil.h"
#include "doorkit/output_stage.h"
#include "doorkit/status_bar.h"

namespace kit {

void CheckOnline(Kit& k) {
  auto& s = k.State;
  if (s.LocalMode) return;
  if (!CarrierPresent(k)) qvl::Halt(kExitCarrierLost);
  const host::LocalTime now = k.Clock.Now();
  const auto stamp = static_cast<uint16_t>(now.hour * 60 + now.minute);
  if (stamp != s.LastMinuteStamp) {
    s.LastMinuteStamp = stamp;
    TickMinute(k);
    if (s.StatusBarOn) DrawStatusBar(k);
  }
}

void TickMinute(Kit& k) {
  auto& s = k.State;
  s.TimeLeft = static_cast<int16_t>(s.TimeLeft - 1);
  if (s.StatusBarOn) DrawStatusBar(k);
  if (s.TimeLeft < 1) qvl::Halt(kExitTimeOver);
  const IdleStep idle = s.Keys.MinutePassed();
  if (idle == IdleStep::Bell) {
    SendChar(k, 7);
    FlushOutput(k);
  } else if (idle == IdleStep::CutOff) {
    for (int i = 0; i < 3; ++i) SendChar(k, 7);
    Delay(k, 1000);
    qvl::Halt(kExitInactivity);
  }
}

}  // namespace kit
