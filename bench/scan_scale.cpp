// Scale benchmark of qvlscan: 32,767 subscriptions, all run out, against a USERS.BBS of
// 65,535 users. Runs the built program (next to this one, or the path given as the first
// argument) a few times on a fresh board and prints its wall time and peak memory, and the
// ratio to reading both files once, record by record, in this process.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/ra_files.h"
#include "common/subscription_file.h"
#include "host/files.h"
#include "host/system_clock.h"
#include "sample/sample_board.h"

namespace {

constexpr int kUsers = 65535;
constexpr int kSubscriptions = 32767;
constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Writes the board: users "Member 00000".., subscriptions for every second user, spread
// over the whole file; every ninth subscriber also has an earlier user whose name differs
// only in case (flag A8 goes there, a second write). Every subscriber has a user.
void WriteBoard(const std::string& root) {
  std::filesystem::create_directories(root + "/sys");
  std::filesystem::create_directories(root + "/node");
  std::vector<qvl::sample::BoardUser> users(kUsers);
  char name[40];
  for (int i = 0; i < kUsers; ++i) {
    const int member = i % 18 == 0 && i + 1 < kUsers ? i + 1 : i;  // i + 1 in lower case
    std::snprintf(name, sizeof name, i == member ? "Member %05d" : "member %05d", member);
    users[i].Name = name;
    users[i].Phone1 = "555-010-0000";
    users[i].SecurityLevel = 50;
    users[i].UserFlags = {0x01, 0x02, 0x04, 0x08};
  }
  const std::string today = qvl::DaysToDate(qvl::TodayDays(host::SystemClock()), 1);
  const std::string start = qvl::AddDaysToDate(today, 1, -400);
  std::vector<qvl::SubscriptionRecord> subs(kSubscriptions);
  for (int i = 0; i < kSubscriptions; ++i) {
    std::snprintf(name, sizeof name, "MEMBER %05d", std::min(2 * i + 1, kUsers - 1));
    subs[i] = {name, 0, 50, start, qvl::AddDaysToDate(start, 1, 365), 365};
  }
  host::WriteFileAtomic(root + "/sys/CONFIG.RA",
                        Bytes(qvl::sample::MakeConfigRa(root + "/sys/", "", "Bench")));
  host::WriteFileAtomic(root + "/sys/USERS.BBS", Bytes(qvl::sample::MakeUsersBbs(users)));
  host::WriteFileAtomic(root + "/node/UserData.Dat", Bytes(qvl::sample::MakeUserData(subs)));
}

struct RunResult {
  int status = -1;
  double seconds = 0;
  long maxRssKb = 0;
};

RunResult RunScan(const std::string& program, const std::string& root) {
  std::fflush(stdout);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir((root + "/node").c_str()) != 0) _exit(126);
    std::freopen("/dev/null", "w", stdout);
    const std::string path = "PATH=" + root + "/sys";
    char* envp[] = {const_cast<char*>(path.c_str()), nullptr};
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, envp);
    _exit(127);
  }
  RunResult r;
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  r.seconds = Seconds(t0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.maxRssKb = ru.ru_maxrss;
  return r;
}

// Reading both files once, record by record, as a program of fixed records reads them.
double ReadBothOnce(const std::string& root) {
  const auto t0 = Clock::now();
  std::vector<uint8_t> rec(qvl::kUserRecordSize);
  long total = 0;
  for (auto [path, size] : {std::pair{root + "/node/UserData.Dat", qvl::kSubscriptionRecordSize},
                            std::pair{root + "/sys/USERS.BBS", qvl::kUserRecordSize}}) {
    host::RecordFile f = host::RecordFile::Open(path, size, host::OpenMode::ReadOnly);
    rec.resize(size);
    while (f.ReadNext(rec)) total += rec[0];
  }
  const double s = Seconds(t0);
  if (total < 0) std::puts("");  // keep the reads
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // --keep leaves the board in place (for profiling a single run by hand).
  const bool keep = argc > 1 && std::string(argv[1]) == "--keep";
  const int given = keep ? 2 : 1;
  const std::string program =
      std::filesystem::absolute(argc > given
                                    ? std::filesystem::path(argv[given])
                                    : std::filesystem::path(argv[0]).parent_path() / "qvlscan")
          .string();
  const std::string root =
      (std::filesystem::temp_directory_path() / ("qvl_scan_scale_" + std::to_string(getpid())))
          .string();
  WriteBoard(root);
  std::printf("qvlscan over %d subscriptions (all run out), %d users\n", kSubscriptions, kUsers);

  double baseline = 1e9;
  for (int i = 0; i < kRuns; ++i) baseline = std::min(baseline, ReadBothOnce(root));
  RunResult best;
  best.seconds = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    const RunResult r = RunScan(program, root);
    std::printf("  run %d: exit %d, %.3f s, peak memory %ld KiB\n", i + 1, r.status, r.seconds,
                r.maxRssKb);
    if (r.status != 0) {
      std::filesystem::remove_all(root);
      return 1;
    }
    if (r.seconds < best.seconds) best = r;
  }
  const auto logSize = host::FileSize(root + "/node/QVL1.log").value_or(0);
  std::printf("wall time %.3f s (target < 1 s), peak memory %ld KiB\n", best.seconds,
              best.maxRssKb);
  std::printf("reading both files once, record by record: %.3f s; ratio %.1f (target <= 10)\n",
              baseline, best.seconds / baseline);
  std::printf("log after %d runs: %lld bytes\n", kRuns, static_cast<long long>(logSize));
  if (keep)
    std::printf("board kept in %s\n", root.c_str());
  else
    std::filesystem::remove_all(root);
  return 0;
}
