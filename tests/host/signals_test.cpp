// The door's watch for ending signals: a wait on it blocks in the kernel until a signal
// comes, also after a child forked without exec (which shares its pipe) got one.
#include "host/signals.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/system_clock.h"

namespace {

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

TEST(SignalWatch, AChildsSignalWakesNoWaitHereForEver) {
  host::SignalWatch& watch = host::InstallSignalWatch();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    raise(SIGTERM);  // its handler writes into the pipe the child shares
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(host::PendingSignal(), 0);
  host::SystemClock clock;
  host::Waitable* sources[] = {&watch};
  const double cpu0 = ProcessCpuMs();
  EXPECT_FALSE(clock.WaitUntil(sources, clock.Ms() + 300));
  EXPECT_LT(ProcessCpuMs() - cpu0, 50.0) << "the wait spun instead of blocking";
}

}  // namespace
