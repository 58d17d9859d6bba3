// What a caller can do to a node, with the real qvldoor on a loopback TCP socket:
//  1. RSS of the door after 16 MiB of keys sent at the phone prompt (target: grown by less
//     than 1 MiB over what it was at the prompt);
//  2. a caller with two minutes left who presses A on a 7 MB screen and reads nothing: the
//     time from the clock minute that uses the last minute up to the door's end (target:
//     under 1 s, exit code 2), and the processor time the door uses while it waits (target:
//     under 100 ms). Takes up to a minute and a half.
// usage: bench_caller_limits [path/to/qvldoor]
#include <poll.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/support/door_process.h"
#include "host/fake/loopback.h"
#include "host/files.h"
#include "sample/sample_board.h"

namespace {

constexpr long kTargetGrowthKb = 1024;
constexpr double kTargetTimeOverS = 1.0;
constexpr double kTargetStalledCpuMs = 100.0;

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long kb = 0;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> kb;
      return kb;
    }
    in.ignore(1 << 12, '\n');
  }
  return -1;
}

double CpuMs(pid_t pid) { return static_cast<double>(bench::CpuNs(pid)) / 1e6; }

// Types keys and waits for what the door answers with.
bool Step(int caller, const std::string& keys, const std::string& answer) {
  // A key typed while the door still watches its last output for an abort key is taken by
  // that watch: type as a caller does, once the prompt has settled.
  usleep(50 * 1000);
  bench::SendAll(caller, keys);
  if (bench::ReadUntil(caller, answer)) return true;
  std::fprintf(stderr, "no \"%s\" after \"%s\"\n", answer.c_str(), keys.c_str());
  return false;
}

bool ToPhonePrompt(int caller) {
  return bench::ReadUntil(caller, "Enter your choice: ") &&
         Step(caller, "a", "Press [Enter] to return to the menu") &&
         Step(caller, "\r", "Enter your choice: ") &&
         Step(caller, "b", "Press [Enter] to return to the menu") &&
         Step(caller, "\r", "Enter your choice: ") &&
         Step(caller, "c", "Did you Read the Disclaimer and BBS Regulations ?") &&
         Step(caller, "y", "Enter one of the Phone Numbers you Logged On With");
}

// True when the process used no processor time over 200 ms.
bool Idle(pid_t pid) {
  const double before = CpuMs(pid);
  usleep(200 * 1000);
  return CpuMs(pid) - before < 1.0;
}

bool FloodAtThePhonePrompt(const std::string& door, const std::string& root) {
  const bench::RemoteBoard board = bench::WriteRemoteBoard(root);
  auto [doorFd, caller] = host::LoopbackTcpPair();
  const pid_t pid = bench::StartDoor(door, board, doorFd);
  if (!ToPhonePrompt(caller)) {
    std::fprintf(stderr, "the door never reached the phone prompt\n");
    return false;
  }
  while (!Idle(pid)) {
  }
  const long before = RssKb(pid);
  std::atomic<bool> stop{false};
  std::thread drain([&, fd = caller] {
    char buf[4096];
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && read(fd, buf, sizeof buf) <= 0) return;
    }
  });
  const std::string mib(1 << 20, 'x');  // keys the prompt ignores
  for (int i = 0; i < 16; ++i) bench::SendAll(caller, mib);
  while (!Idle(pid)) {
  }
  const long after = RssKb(pid);
  stop = true;
  drain.join();
  close(caller);
  bench::Reap(pid);
  const long grown = after - before;
  std::printf(
      "RSS at the phone prompt %ld kB, after 16 MiB of keys %ld kB: grown %ld kB "
      "(target < %ld kB)\n",
      before, after, grown, kTargetGrowthKb);
  return grown < kTargetGrowthKb;
}

double WallSeconds() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

bool TimeOverWithoutReading(const std::string& door, const std::string& root) {
  bench::RemoteBoard board = bench::WriteRemoteBoard(root);
  qvl::sample::DorinfoFields f = qvl::sample::RemoteDorinfo(1);
  f.TimeLeft = "2";  // one minute goes at the start, the other at the next clock minute
  host::WriteFileAtomic(board.node + "/DORINFO1.DEF", qvl::sample::MakeDorinfo(f));
  host::WriteFileAtomic(board.node + "/DISCLAIM.ANS",
                        "\x1b[1;33m" + std::string(7 << 20, '#'));  // one line: no page prompt
  // Start well inside a minute, so that the stall is set up before the minute ends.
  while (static_cast<long>(WallSeconds()) % 60 > 40 || static_cast<long>(WallSeconds()) % 60 < 2)
    usleep(100 * 1000);
  auto [doorFd, caller] = host::LoopbackTcpPair();
  const pid_t pid = bench::StartDoor(door, board, doorFd);
  if (!bench::ReadUntil(caller, "Enter your choice: ")) {
    std::fprintf(stderr, "the door never showed its menu\n");
    return false;
  }
  bench::SendAll(caller, "a");  // and read nothing from now on
  // The screen goes out until the kernel's queues to the caller are full (megabytes on a
  // loopback socket, each byte also drawn on the local screen); then the door waits.
  while (!Idle(pid)) {
  }
  const double cpuBefore = CpuMs(pid);
  const double stalledAt = WallSeconds();
  // Until it ends: the processor time it has used, read every 20 ms.
  double cpuLast = cpuBefore;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    const double now = CpuMs(pid);
    if (now >= 0) cpuLast = now;
    usleep(20 * 1000);
  }
  const double endedAt = WallSeconds();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const double minute = static_cast<double>(static_cast<long>(stalledAt) / 60 + 1) * 60.0;
  const double late = endedAt - minute;
  const double waitedCpu = cpuLast - cpuBefore;
  close(caller);
  std::printf(
      "caller reading nothing as time runs out: exit code %d (target 2), ended %.3f s "
      "after the clock minute (target < %.1f s)\n",
      code, late, kTargetTimeOverS);
  std::printf("processor time while the send waited %.0f s: %.1f ms (target < %.0f ms)\n",
              minute - stalledAt, waitedCpu, kTargetStalledCpuMs);
  return code == 2 && late >= 0 && late < kTargetTimeOverS && waitedCpu < kTargetStalledCpuMs;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string door = bench::ProgramPath(argv[0], argc > 1 ? argv[1] : nullptr, "qvldoor");
  const std::string root =
      std::filesystem::temp_directory_path() / ("qvl-bench-caller-" + std::to_string(getpid()));
  bool ok = FloodAtThePhonePrompt(door, root + "/flood");
  ok = TimeOverWithoutReading(door, root + "/stall") && ok;
  std::filesystem::remove_all(root);
  return ok ? 0 : 1;
}
