// Scale benchmark of qvlscan against a USERS.BBS of 65,535 users, every subscription run
// out: 32,767 subscriptions (one for every second user) and 1,000,000 (about fifteen for
// each user). Runs the built program (next to this one, or the path given) a few times,
// each on the board as it was written (USERS.BBS restored, no log yet), and prints its wall
// time and peak memory, each beside its target (exits 1 when one is missed), and for the
// record its ratio to reading both files once, sequentially in large blocks. The program is
// started by a small spawner process forked before the boards are built, so the peak memory
// the kernel reports for it (wait4) is qvlscan's own, not a copy of this benchmark's.
#include <fcntl.h>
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

// A process forked while this benchmark is still small, which starts each qvlscan run and
// sends back its exit status and resource use: a child's peak memory counts the memory of
// the process it was forked from until it executes the program.
class Spawner {
 public:
  explicit Spawner(const std::string& program) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::exit(2);
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild[1]);
      close(fromChild[0]);
      Serve(program, toChild[0], fromChild[1]);
      _exit(0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    out_ = toChild[1];
    in_ = fromChild[0];
  }
  ~Spawner() {
    close(out_);
    close(in_);
    waitpid(pid_, nullptr, 0);
  }
  Spawner(const Spawner&) = delete;
  Spawner& operator=(const Spawner&) = delete;

  // Runs the program in root/node with PATH=root/sys; wall time, status and resource use.
  RunResult Run(const std::string& root) {
    const auto t0 = Clock::now();
    Request q{};
    std::snprintf(q.root, sizeof q.root, "%s", root.c_str());
    Answer a{};
    if (write(out_, &q, sizeof q) != static_cast<ssize_t>(sizeof q) ||
        read(in_, &a, sizeof a) != static_cast<ssize_t>(sizeof a))
      return {};
    RunResult r;
    r.seconds = Seconds(t0);
    r.status = WIFEXITED(a.status) ? WEXITSTATUS(a.status) : 128 + WTERMSIG(a.status);
    r.maxRssKb = a.usage.ru_maxrss;
    r.cpuSeconds = static_cast<double>(a.usage.ru_utime.tv_sec + a.usage.ru_stime.tv_sec) +
                   static_cast<double>(a.usage.ru_utime.tv_usec + a.usage.ru_stime.tv_usec) / 1e6;
    return r;
  }

 private:
  struct Request {
    char root[4096];
  };
  struct Answer {
    int status;
    rusage usage;
  };

  static void Serve(const std::string& program, int in, int out) {
    Request q{};
    while (read(in, &q, sizeof q) == static_cast<ssize_t>(sizeof q)) {
      const std::string root = q.root;
      const pid_t pid = fork();
      if (pid == 0) {
        if (chdir((root + "/node").c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) != 1) _exit(126);
        const std::string path = "PATH=" + root + "/sys";
        char* envp[] = {const_cast<char*>(path.c_str()), nullptr};
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp);
        _exit(127);
      }
      Answer a{};
      wait4(pid, &a.status, 0, &a.usage);
      if (write(out, &a, sizeof a) != static_cast<ssize_t>(sizeof a)) return;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
};

// Reading both files once, sequentially in large blocks: the least any program reading them
// can take.
double ReadBothOnce(const std::string& root) {
  const auto t0 = Clock::now();
  std::vector<char> block(size_t{1} << 20);
  long total = 0;
  for (const std::string& path : {root + "/node/UserData.Dat", root + "/sys/USERS.BBS"}) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    for (ssize_t n = 0; (n = read(fd, block.data(), block.size())) > 0;) total += block[0] + n;
    close(fd);
  }
  const double s = Seconds(t0);
  if (total < 0) std::puts("");  // keep the reads
  return s;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// Runs one case; true when its targets are met.
bool RunCase(const Case& c, Spawner& spawner, const std::string& root, bool keep) {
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
    const RunResult r = spawner.Run(root);
    std::printf("  run %d: exit %d, %.3f s (processor %.3f s), peak memory %ld KiB\n", i + 1,
                r.status, r.seconds, r.cpuSeconds, r.maxRssKb);
    ran = r.status == 0;
    if (r.seconds < best.seconds) best = r;
  }
  const double ratio = best.seconds / baseline;
  const bool fast = best.seconds < c.targetSeconds;
  const bool small = c.targetPeakKb == 0 || best.maxRssKb < c.targetPeakKb;
  std::printf("  wall time %.3f s (target < %.1f s: %s)\n", best.seconds, c.targetSeconds,
              Verdict(fast));
  if (c.targetPeakKb != 0)
    std::printf("  peak memory %ld KiB (target < %ld KiB: %s)\n", best.maxRssKb, c.targetPeakKb,
                Verdict(small));
  else
    std::printf("  peak memory %ld KiB\n", best.maxRssKb);
  std::printf("  reading both files once, sequentially in 1 MiB blocks: %.4f s; ratio %.1f\n",
              baseline, ratio);
  std::printf("  log after the run: %lld bytes\n",
              static_cast<long long>(host::FileSize(root + "/node/QVL1.log").value_or(0)));
  if (keep) {
    WriteUsers(root + "/sys/USERS.BBS.orig", users);
    std::printf("  board kept in %s (USERS.BBS as written: USERS.BBS.orig)\n", root.c_str());
  } else {
    std::filesystem::remove_all(root);
  }
  return ran && fast && small;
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
  Spawner spawner(program);  // before anything large is built here
  bool met = true;
  for (const Case& c : kCases)
    met = RunCase(c, spawner, base + "_" + std::to_string(c.subscriptions), keep) && met;
  std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
  return met ? 0 : 1;
}
