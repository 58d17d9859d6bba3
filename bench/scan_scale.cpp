// Scale benchmark of qvlscan against a USERS.BBS of 65,535 users, every subscription run
// out: 32,767 subscriptions (one for every second user) and 1,000,000 (about fifteen for
// each user). Runs the built program (next to this one, or the path given) a few times,
// each on the board as it was written (USERS.BBS restored, no log yet), and prints its wall
// time and peak memory and the ratio to reading both files once, record by record, in this
// process, each beside its target; exits 1 when a target is missed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/door_process.h"
#include "common/dates.h"
#include "common/ra_files.h"
#include "common/subscription_file.h"
#include "host/files.h"
#include "host/system_clock.h"
#include "sample/sample_board.h"

namespace {

constexpr int kUsers = 65535;
constexpr int kRuns = 3;
constexpr double kTargetRatio = 5.0;

struct Case {
  int subscriptions;
  double targetSeconds;
  long targetPeakKb;  // 0: none
};
constexpr Case kCases[] = {{32767, 0.3, 0}, {1000000, 5.0, 150 * 1024}};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Users "Member 00000".. with every eighteenth followed by a user whose name differs only
// in case (flag A8 goes to that earlier record: a second write).
std::string UsersBbs() {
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
  return Bytes(qvl::sample::MakeUsersBbs(users));
}

// Writes the user file as a board leaves it: a record at a time (a board appends one user
// after another and rewrites them one by one). The kernel keeps a file written in one large
// piece in large pages, and every small rewrite of it then costs many times more; a board's
// file is never written that way.
void WriteUsers(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::setvbuf(f, nullptr, _IONBF, 0);
  for (size_t at = 0; at < bytes.size(); at += qvl::kUserRecordSize)
    std::fwrite(bytes.data() + at, 1, std::min(qvl::kUserRecordSize, bytes.size() - at), f);
  std::fclose(f);
}

// The board: subscription i belongs to user 2i + 1 (wrapping round the user file), all
// started 400 days ago for 365 days. Every subscriber has a user.
void WriteBoard(const std::string& root, int subscriptions, const std::string& users) {
  std::filesystem::create_directories(root + "/sys");
  std::filesystem::create_directories(root + "/node");
  const std::string today = qvl::DaysToDate(qvl::TodayDays(host::SystemClock()), 1);
  const std::string start = qvl::AddDaysToDate(today, 1, -400);
  const std::string end = qvl::AddDaysToDate(start, 1, 365);
  std::vector<qvl::SubscriptionRecord> subs(static_cast<size_t>(subscriptions));
  char name[40];
  for (int i = 0; i < subscriptions; ++i) {
    std::snprintf(name, sizeof name, "MEMBER %05d", static_cast<int>((2LL * i + 1) % kUsers));
    subs[static_cast<size_t>(i)] = {name, 0, 50, start, end, 365};
  }
  host::WriteFileAtomic(root + "/sys/CONFIG.RA",
                        Bytes(qvl::sample::MakeConfigRa(root + "/sys/", "", "Bench")));
  WriteUsers(root + "/sys/USERS.BBS", users);
  host::WriteFileAtomic(root + "/node/UserData.Dat", Bytes(qvl::sample::MakeUserData(subs)));
}

struct RunResult {
  int status = -1;
  double seconds = 0;
  long maxRssKb = 0;
  double cpuSeconds = 0;  // user and system
};

RunResult RunScan(const std::string& program, const std::string& root) {
  std::fflush(stdout);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir((root + "/node").c_str()) != 0) _exit(126);
    if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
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
  r.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                 static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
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

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// Runs one case; true when its targets are met.
bool RunCase(const Case& c, const std::string& program, const std::string& root, bool keep) {
  const std::string users = UsersBbs();
  WriteBoard(root, c.subscriptions, users);
  std::printf("qvlscan over %d subscriptions (all run out), %d users\n", c.subscriptions, kUsers);
  double baseline = 1e9;
  for (int i = 0; i < kRuns; ++i) baseline = std::min(baseline, ReadBothOnce(root));
  RunResult best;
  best.seconds = 1e9;
  bool ran = true;
  for (int i = 0; i < kRuns && ran; ++i) {
    WriteUsers(root + "/sys/USERS.BBS", users);  // every record to change again
    std::filesystem::remove(root + "/node/QVL1.log");
    const RunResult r = RunScan(program, root);
    std::printf("  run %d: exit %d, %.3f s (processor %.3f s), peak memory %ld KiB\n", i + 1,
                r.status, r.seconds, r.cpuSeconds, r.maxRssKb);
    ran = r.status == 0;
    if (r.seconds < best.seconds) best = r;
  }
  const double ratio = best.seconds / baseline;
  const bool fast = best.seconds < c.targetSeconds;
  const bool small = c.targetPeakKb == 0 || best.maxRssKb < c.targetPeakKb;
  const bool close = ratio <= kTargetRatio;
  std::printf("  wall time %.3f s (target < %.1f s: %s)\n", best.seconds, c.targetSeconds,
              Verdict(fast));
  if (c.targetPeakKb != 0)
    std::printf("  peak memory %ld KiB (target < %ld KiB: %s)\n", best.maxRssKb, c.targetPeakKb,
                Verdict(small));
  else
    std::printf("  peak memory %ld KiB\n", best.maxRssKb);
  std::printf(
      "  reading both files once, record by record: %.3f s; ratio %.1f (target <= %.0f: %s)\n",
      baseline, ratio, kTargetRatio, Verdict(close));
  std::printf("  log after the run: %lld bytes\n",
              static_cast<long long>(host::FileSize(root + "/node/QVL1.log").value_or(0)));
  if (keep) {
    WriteUsers(root + "/sys/USERS.BBS.orig", users);
    std::printf("  board kept in %s (USERS.BBS as written: USERS.BBS.orig)\n", root.c_str());
  } else {
    std::filesystem::remove_all(root);
  }
  return ran && fast && small && close;
}

}  // namespace

int main(int argc, char** argv) {
  // --keep leaves the boards in place (for profiling a single run by hand).
  const bool keep = argc > 1 && std::string(argv[1]) == "--keep";
  const int given = keep ? 2 : 1;
  const std::string program =
      bench::ProgramPath(argv[0], argc > given ? argv[given] : nullptr, "qvlscan");
  const std::string base =
      (std::filesystem::temp_directory_path() / ("qvl_scan_scale_" + std::to_string(getpid())))
          .string();
  bool met = true;
  for (const Case& c : kCases)
    met = RunCase(c, program, base + "_" + std::to_string(c.subscriptions), keep) && met;
  std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
  return met ? 0 : 1;
}
