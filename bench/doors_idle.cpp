// 100 real qvldoor processes, each with its caller on a loopback TCP socket, a headless
// console and its node offered to watchers, all waiting at the menu prompt: their processor
// time together over 10 s (target: under 1% of one core) and each one's memory from
// /proc/PID/smaps_rollup, resident and private (target: private under 1 MB each).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/door_process.h"
#include "host/fake/loopback.h"

namespace {

constexpr int kDoors = 100;
constexpr int kIdleSeconds = 10;
constexpr double kTargetCpuPercent = 1.0;
constexpr long kTargetPrivateKb = 1024;

struct Memory {
  long rssKb = 0;
  long privateKb = 0;
};

Memory MemoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory m;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    long kb = 0;
    fields >> name >> kb;
    if (name == "Rss:") m.rssKb = kb;
    if (name == "Private_Clean:" || name == "Private_Dirty:") m.privateKb += kb;
  }
  return m;
}

struct Node {
  pid_t pid = -1;
  int caller = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string program = bench::ProgramPath(argv[0], argc > 1 ? argv[1] : nullptr, "qvldoor");
  const std::string root =
      (std::filesystem::temp_directory_path() / ("qvl_bench_idle_" + std::to_string(getpid())))
          .string();
  std::vector<Node> nodes(kDoors);
  int ready = 0;
  for (int i = 0; i < kDoors; ++i) {
    const bench::RemoteBoard board = bench::WriteRemoteBoard(root + "/" + std::to_string(i));
    // Each door offers its node to watchers (qvlwatch), as on a board; nobody attaches.
    const std::string watchDir = root + "/" + std::to_string(i) + "/watch";
    mkdir(watchDir.c_str(), 0700);
    auto [door, caller] = host::LoopbackTcpPair();
    nodes[i].caller = caller;
    nodes[i].pid = bench::StartDoor(program, board, door, {"QVL_WATCH_DIR=" + watchDir});
  }
  for (Node& n : nodes) ready += bench::ReadUntil(n.caller, "Enter your choice: ") ? 1 : 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the prompt has gone out

  std::vector<long long> before(kDoors);
  for (int i = 0; i < kDoors; ++i) before[i] = bench::CpuNs(nodes[i].pid);
  const auto t0 = bench::Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  long long used = 0;
  for (int i = 0; i < kDoors; ++i) used += bench::CpuNs(nodes[i].pid) - before[i];
  const double wall = bench::Seconds(bench::Clock::now() - t0);

  std::vector<Memory> memory;
  for (const Node& n : nodes) memory.push_back(MemoryOf(n.pid));
  for (Node& n : nodes) close(n.caller);  // every caller hangs up
  for (const Node& n : nodes) bench::Reap(n.pid);
  std::filesystem::remove_all(root);

  const double cpuPercent = 100.0 * static_cast<double>(used) / 1e9 / wall;
  auto byRss = memory, byPrivate = memory;
  std::sort(byRss.begin(), byRss.end(), [](auto a, auto b) { return a.rssKb < b.rssKb; });
  std::sort(byPrivate.begin(), byPrivate.end(),
            [](auto a, auto b) { return a.privateKb < b.privateKb; });
  const long worstPrivate = byPrivate.back().privateKb;
  std::printf("%d of %d doors reached the prompt\n", ready, kDoors);
  std::printf(
      "idle at the prompt: %.3f%% of one core for all %d together over %.1f s "
      "(target < %.0f%%)\n",
      cpuPercent, kDoors, wall, kTargetCpuPercent);
  std::printf("memory per door: resident median %ld KiB, largest %ld KiB\n",
              byRss[kDoors / 2].rssKb, byRss.back().rssKb);
  std::printf("memory per door: private median %ld KiB, largest %ld KiB (target < %ld KiB)\n",
              byPrivate[kDoors / 2].privateKb, worstPrivate, kTargetPrivateKb);
  const bool met =
      ready == kDoors && cpuPercent < kTargetCpuPercent && worstPrivate < kTargetPrivateKb;
  std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
  return met ? 0 : 1;
}
