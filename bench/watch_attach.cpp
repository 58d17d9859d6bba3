// The node watch, with the real qvldoor and its caller on a loopback TCP socket, headless:
//  1. a sysop attaching: `qvlwatch 1` started on a pty again and again while the door waits
//     at the menu, each round timed from the start of qvlwatch to the screen with its status
//     bar drawn on the pty (target: within 50 ms, the median and the slowest round), then
//     Alt-D detaches;
//  2. nobody attached: a 4 MB text screen to a caller who reads it all, with the node offered
//     to watchers and without (QVL_WATCH_DIR empty: no watch), the median of interleaved
//     runs (target: the watch costs under 5%).
// usage: bench_watch_attach [path/to/qvldoor [path/to/qvlwatch]]
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/door_process.h"
#include "host/fake/loopback.h"

namespace {

constexpr int kRounds = 20;
constexpr double kTargetMs = 50.0;
// The status bar's last item, drawn last (its final cell, the screen's last, comes apart).
constexpr const char* kStatusHint = "F1 = list SysOp Key";

// Reads the pty until `text` has come (true), or it closed (false).
bool ReadPtyUntil(int fd, const std::string& text) {
  std::string seen;
  char buf[4096];
  while (seen.find(text) == std::string::npos) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

void DrainUntilClosed(int fd) {
  char buf[4096];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

// One attach: milliseconds until the status bar showed, or -1.
double AttachOnce(const std::string& watcher, const std::string& watchDir) {
  const auto t0 = bench::Clock::now();
  int master = -1;
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    setenv("QVL_WATCH_DIR", watchDir.c_str(), 1);
    execl(watcher.c_str(), watcher.c_str(), "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return -1;
  const bool shown = ReadPtyUntil(master, kStatusHint);
  const double ms = bench::Milliseconds(bench::Clock::now() - t0);
  const char detach[] =
      "\x1b"
      "d";  // Alt-D
  if (write(master, detach, 2) != 2) std::perror("write");
  DrainUntilClosed(master);
  close(master);
  const int code = bench::Reap(pid);
  return shown && code == 0 ? ms : -1;
}

void SendKey(int fd, char key) {
  if (write(fd, &key, 1) != 1) std::perror("write");
}

// Seconds for the door to send a 4 MB screen to a caller who reads it all.
double ScreenSeconds(const std::string& door, const std::string& root, const std::string& dir) {
  const bench::RemoteBoard board = bench::WriteRemoteBoard(root);
  const std::string screen = "\x1b[1;33m" + std::string(4 << 20, '#');  // one line: no page
  std::FILE* f = std::fopen((board.node + "/DISCLAIM.ANS").c_str(), "wb");
  std::fwrite(screen.data(), 1, screen.size(), f);
  std::fclose(f);
  auto [doorFd, caller] = host::LoopbackTcpPair();
  const pid_t pid = bench::StartDoor(door, board, doorFd, {"QVL_WATCH_DIR=" + dir});
  bench::ReadUntil(caller, "Enter your choice: ");
  const auto t0 = bench::Clock::now();
  SendKey(caller, 'a');
  bench::ReadUntil(caller, "Enter your choice: ");  // the menu again, after the screen
  const double s = bench::Seconds(bench::Clock::now() - t0);
  close(caller);
  bench::Reap(pid);
  std::filesystem::remove_all(root);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string door = bench::ProgramPath(argv[0], argc > 1 ? argv[1] : nullptr, "qvldoor");
  const std::string watcher = bench::ProgramPath(argv[0], argc > 2 ? argv[2] : nullptr, "qvlwatch");
  const std::string root =
      (std::filesystem::temp_directory_path() / ("qvl_bench_watch_" + std::to_string(getpid())))
          .string();
  const bench::RemoteBoard board = bench::WriteRemoteBoard(root + "/board");
  const std::string watchDir = root + "/watch";
  mkdir(watchDir.c_str(), 0700);
  auto [doorFd, caller] = host::LoopbackTcpPair();
  const pid_t pid = bench::StartDoor(door, board, doorFd, {"QVL_WATCH_DIR=" + watchDir});
  if (!bench::ReadUntil(caller, "Enter your choice: ")) {
    std::fprintf(stderr, "the door never showed its menu\n");
    return 2;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the door waits at the menu

  std::vector<double> times;
  int failed = 0;
  for (int i = 0; i < kRounds; ++i) {
    const double ms = AttachOnce(watcher, watchDir);
    if (ms < 0) {
      ++failed;
    } else {
      times.push_back(ms);
    }
  }
  close(caller);  // the caller hangs up
  bench::Reap(pid);

  constexpr int kScreenRuns = 7;
  constexpr double kTargetCost = 0.05;
  std::vector<double> offered, without;
  for (int i = 0; i < kScreenRuns; ++i) {
    offered.push_back(ScreenSeconds(door, root + "/on", watchDir));
    without.push_back(ScreenSeconds(door, root + "/off", ""));
  }
  std::filesystem::remove_all(root);

  double slowest = 0;
  for (double t : times) slowest = t > slowest ? t : slowest;
  const double median = times.empty() ? 0 : bench::Median(times);
  std::printf("attach to the screen with its status bar (%d rounds, qvlwatch started on a pty)\n",
              kRounds);
  std::printf("  median %.1f ms, slowest %.1f ms (target: within %.0f ms)\n", median, slowest,
              kTargetMs);
  if (failed > 0) std::printf("  %d rounds never showed the screen or did not detach\n", failed);
  const double on = bench::Median(offered), off = bench::Median(without);
  const double cost = on / off - 1.0;
  std::printf(
      "a 4 MB screen to the caller, nobody attached (median of %d): node offered to "
      "watchers %.1f ms, no watch %.1f ms: %+.1f%% (target: under %+.0f%%)\n",
      kScreenRuns, on * 1000, off * 1000, cost * 100, kTargetCost * 100);
  const bool ok = failed == 0 && median <= kTargetMs && slowest <= kTargetMs && cost < kTargetCost;
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
