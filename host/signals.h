// The ending signals: SIGHUP, SIGTERM and SIGINT do not kill the program; their handler
// writes to a self-pipe, so a blocking wait that includes the SignalWatch wakes up and the
// program leaves through its normal exit path (code 1), running its exit procedures.
// SIGPIPE is ignored: a broken connection shows up as an error on send (a lost carrier);
// SIGXFSZ too, so a write past the file size limit is a write error.
#pragma once

#include "host/clock.h"

namespace host {

class SignalWatch final : public Waitable {
 public:
  int WaitFd() const override;  // the self-pipe's read end
  bool Ready() override;        // true once an ending signal has arrived (stays true)
};

// Installs the handlers (once per process; later calls return the same watch).
SignalWatch& InstallSignalWatch();

// The signal that arrived first (SIGHUP, SIGTERM or SIGINT), or 0. Cheap enough for output
// loops; safe to call before InstallSignalWatch (then always 0).
int PendingSignal();

// SIGPIPE and SIGXFSZ ignored (without the ending-signal handlers): a write to a pipe whose
// reader has gone, or past the file size limit (ulimit -f), fails (EPIPE, EFBIG) and is
// handled as the write error it is, instead of killing the program part-way through a write.
void FailWritesInsteadOfSignals();

// A SIGHUP that comes while terminal `fd` has hung up is that terminal's going away, not an
// ending signal: for a program that goes on without that terminal (its console, when it is
// not the caller's line). -1 (the default) makes every SIGHUP an ending signal again.
void HangupOfTerminalEndsNothing(int fd);

// Puts the default handling back (for a child program the door starts).
void RestoreDefaultSignals();

}  // namespace host
