#include "bench/support/door_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/system_clock.h"
#include "sample/sample_board.h"

namespace bench {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Milliseconds(Clock::duration d) { return Seconds(d) * 1000.0; }

RemoteBoard WriteRemoteBoard(const std::string& root) {
  const host::SystemClock clock;
  const qvl::sample::BoardLayout layout = qvl::sample::WriteSampleBoard(root, clock.Now());
  host::WriteFileAtomic(layout.NodeDir + "/DORINFO1.DEF",
                        qvl::sample::MakeDorinfo(qvl::sample::RemoteDorinfo(1)));
  RemoteBoard b;
  b.root = root;
  b.node = layout.NodeDir;
  for (const auto& [name, value] : layout.Env) b.environ.push_back(name + "=" + value);
  b.environ.push_back("QVL_COM1=fd:3");
  b.environ.push_back("QVL_CONSOLE=none");
  return b;
}

pid_t StartDoor(const std::string& program, const RemoteBoard& board, int doorFd,
                const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env = board.environ;
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string prog = program;
  char* argv[] = {prog.data(), nullptr};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Descriptor 3 first: /dev/null opened before it could itself land on 3.
    if (chdir(board.node.c_str()) != 0 || dup2(doorFd, 3) != 3) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execve(prog.c_str(), argv, envp.data());
    _exit(127);
  }
  close(doorFd);
  if (pid < 0) {
    perror("fork");
    std::exit(2);
  }
  return pid;
}

void SendAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool ReadUntil(int fd, const std::string& text) {
  std::string seen;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
    if (seen.size() > 2 * text.size() + sizeof buf) seen.erase(0, seen.size() - text.size());
  }
}

int Reap(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ProgramPath(const char* argv0, const char* given, const std::string& name) {
  const std::filesystem::path p =
      given ? std::filesystem::path(given) : std::filesystem::path(argv0).parent_path() / name;
  return std::filesystem::absolute(p).string();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

namespace {

// The fields of /proc/PID/stat after the command's name (state, ppid, pgrp, session, tty,
// tpgid, flags, minflt, ...); the name may hold blanks, so they start after its closing
// parenthesis. Empty when the process is gone.
std::vector<std::string> StatFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::vector<std::string> fields;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(line.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

}  // namespace

long long CpuNs(pid_t pid) {
  // The kernel adds a running task's time up when it stops running: a door that has sent
  // its last byte may still be at work (its local screen), so its time is read once it waits.
  for (int tries = 0; tries < 2000; ++tries) {
    const std::vector<std::string> stat = StatFields(pid);
    if (stat.empty() || stat[0] != "R") break;
    usleep(50);
  }
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  in >> ns;
  return ns;
}

long long MinorFaults(pid_t pid) {
  const std::vector<std::string> stat = StatFields(pid);
  return stat.size() > 7 ? std::stoll(stat[7]) : -1;
}

}  // namespace bench
