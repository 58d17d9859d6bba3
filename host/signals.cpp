#include "host/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {
volatile sig_atomic_t gPending = 0;
int gPipe[2] = {-1, -1};
constexpr int kEnding[] = {SIGHUP, SIGTERM, SIGINT};
volatile sig_atomic_t gGoneTerminal = -1;  // a terminal whose hang-up ends nothing

// True when terminal fd has hung up (poll is safe in a signal handler). A hung-up terminal
// reports POLLHUP for good; a live one never does.
bool HungUp(int fd) {
  if (fd < 0) return false;
  struct pollfd p {
    fd, POLLIN, 0
  };
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

void OnEndingSignal(int sig) {
  const int saved = errno;
  if (sig == SIGHUP && HungUp(gGoneTerminal)) {
    errno = saved;
    return;
  }
  if (gPending == 0) gPending = sig;
  if (gPipe[1] >= 0) {
    const char b = static_cast<char>(sig);
    [[maybe_unused]] ssize_t n = write(gPipe[1], &b, 1);
  }
  errno = saved;
}
}  // namespace

int SignalWatch::WaitFd() const { return gPipe[0]; }

bool SignalWatch::Ready() {
  // The pipe is read empty, as a wait expects of a source that its descriptor woke: a byte
  // with no signal here (written by the handler of a child forked without exec, which
  // shares the pipe) then wakes one wait, not every one after it.
  char bytes[16];
  while (gPipe[0] >= 0 && read(gPipe[0], bytes, sizeof bytes) > 0) {
  }
  return gPending != 0;
}

SignalWatch& InstallSignalWatch() {
  static SignalWatch watch;
  static bool installed = false;
  if (!installed) {
    installed = true;
    if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) gPipe[0] = gPipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked write or poll returns EINTR
    for (int sig : kEnding) sigaction(sig, &sa, nullptr);
    FailWritesInsteadOfSignals();
  }
  return watch;
}

int PendingSignal() { return gPending; }

void FailWritesInsteadOfSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void HangupOfTerminalEndsNothing(int fd) { gGoneTerminal = fd; }

void RestoreDefaultSignals() {
  for (int sig : kEnding) signal(sig, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
}

}  // namespace host
