// A caller who sends long escape sequences at the menu, with the real qvldoor on a loopback
// TCP socket: the processor time the door uses on 1 MiB of them, until it has answered the
// key typed after them (target: under 50 ms for each stream):
//  1. sequences of ESC [ and 100,000 digits, each ended by '~';
//  2. sequences of ESC [ and 300 digits that nothing ends, one after the other.
// usage: bench_escape_flood [path/to/qvldoor]
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/support/door_process.h"
#include "host/fake/loopback.h"

namespace {

constexpr double kTargetCpuMs = 50.0;
constexpr size_t kStreamBytes = 1 << 20;

// 1 MiB of `sequence` over and over (the last one cut short).
std::string Stream(const std::string& sequence) {
  std::string s;
  while (s.size() < kStreamBytes) s += sequence;
  s.resize(kStreamBytes);
  return s;
}

// The processor time the door takes for `stream` at the menu and the H that follows it;
// -1 when the door did not answer.
double CpuMsFor(const std::string& door, const std::string& root, const std::string& stream) {
  const bench::RemoteBoard board = bench::WriteRemoteBoard(root);
  auto [doorFd, caller] = host::LoopbackTcpPair();
  const pid_t pid = bench::StartDoor(door, board, doorFd);
  double ms = -1;
  if (bench::ReadUntil(caller, "Enter your choice: ")) {
    usleep(200 * 1000);  // the menu has settled
    const long long before = bench::CpuNs(pid);
    bench::SendAll(caller, stream);
    // A letter after the stream: whatever the last sequence left open, ESC ends it first.
    bench::SendAll(caller,
                   "\x1b[A"
                   "h");
    if (bench::ReadUntil(caller, "Are Out Sure ?"))
      ms = static_cast<double>(bench::CpuNs(pid) - before) / 1e6;
    bench::SendAll(caller, "y");
  }
  close(caller);
  bench::Reap(pid);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string door = bench::ProgramPath(argv[0], argc > 1 ? argv[1] : nullptr, "qvldoor");
  const std::string root =
      std::filesystem::temp_directory_path() / ("qvl-bench-escape-" + std::to_string(getpid()));
  struct Flood {
    const char* name;
    std::string sequence;
  } floods[] = {
      {"ESC [ + 100,000 digits + ~", "\x1b[" + std::string(100000, '9') + "~"},
      {"ESC [ + 300 digits, left open", "\x1b[" + std::string(300, '9')},
  };
  bool ok = true;
  int n = 0;
  for (const Flood& f : floods) {
    const double ms = CpuMsFor(door, root + "/" + std::to_string(n++), Stream(f.sequence));
    std::printf("1 MiB of %s at the menu: %.1f ms of processor time (target < %.0f ms)\n", f.name,
                ms, kTargetCpuMs);
    ok = ok && ms >= 0 && ms < kTargetCpuMs;
  }
  std::filesystem::remove_all(root);
  return ok ? 0 : 1;
}
