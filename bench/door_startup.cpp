// Start-up of the real qvldoor, headless (QVL_CONSOLE=none), with the caller on a loopback
// TCP socket: the time from starting the program until the caller has its first byte, the
// median of many runs. Target: at most 20 ms.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/door_process.h"
#include "host/fake/loopback.h"

namespace {

constexpr int kRuns = 17;
constexpr double kTargetMs = 20.0;

// Milliseconds from the start of the program until the caller's first byte; -1 when none
// came within 5 s.
double FirstByteMs(const std::string& program, const bench::RemoteBoard& board) {
  auto [door, caller] = host::LoopbackTcpPair();
  const auto t0 = bench::Clock::now();
  const pid_t pid = bench::StartDoor(program, board, door);
  pollfd p{caller, POLLIN, 0};
  double ms = -1;
  if (poll(&p, 1, 5000) == 1) {
    char byte;
    if (read(caller, &byte, 1) == 1) ms = bench::Milliseconds(bench::Clock::now() - t0);
  }
  close(caller);  // the caller hangs up: the door ends with a lost carrier
  bench::Reap(pid);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = bench::ProgramPath(argv[0], argc > 1 ? argv[1] : nullptr, "qvldoor");
  const std::string root =
      (std::filesystem::temp_directory_path() / ("qvl_bench_start_" + std::to_string(getpid())))
          .string();
  const bench::RemoteBoard board = bench::WriteRemoteBoard(root);
  FirstByteMs(program, board);  // warms the caches
  std::vector<double> times;
  bool missing = false;
  for (int run = 0; run < kRuns; ++run) {
    const double ms = FirstByteMs(program, board);
    if (ms < 0) missing = true;
    times.push_back(ms < 0 ? 5000.0 : ms);
  }
  std::filesystem::remove_all(root);
  const double median = bench::Median(times);
  std::printf(
      "door start-up to the caller's first byte, headless: median %.1f ms of %d runs "
      "(target <= %.0f ms)%s\n",
      median, kRuns, kTargetMs, missing ? "; some runs sent nothing" : "");
  const bool met = !missing && median <= kTargetMs;
  std::printf("%s\n", met ? "target met" : "TARGET MISSED");
  return met ? 0 : 1;
}
