#include "host/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/signals.h"

namespace host {

std::optional<std::string> ShellProgram(const Env& env) {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    auto value = env.Get(name);
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// In the child: the standard streams on the terminal, nothing else open but the pipe that
// reports a failed exec, default signals, then the program.
[[noreturn]] void ExecChild(const std::string& program, const std::string& terminal,
                            std::string_view banner, int reportFd) {
  RestoreDefaultSignals();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!terminal.empty()) {
    const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
      const int err = errno;
      WriteAll(reportFd, std::string_view(reinterpret_cast<const char*>(&err), sizeof err));
      _exit(127);
    }
    for (int target = 0; target <= 2; ++target) dup2(fd, target);
    if (fd > 2) close(fd);
  }
  // Keep only 0..2 and the report pipe (close-on-exec): the caller's line and every other
  // descriptor of the door stay out of the shell.
  if (reportFd > 3) close_range(3, static_cast<unsigned>(reportFd) - 1, 0);
  close_range(static_cast<unsigned>(reportFd) + 1, ~0u, 0);
  WriteAll(1, banner);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  execvp(program.c_str(), argv.data());
  const int err = errno;
  WriteAll(reportFd, std::string_view(reinterpret_cast<const char*>(&err), sizeof err));
  _exit(127);
}

}  // namespace

int RunInteractive(const std::string& program, const std::string& terminal,
                   std::string_view banner) {
  if (program.empty()) return -1;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  if (report[1] < 3) {  // keep it clear of the child's standard streams
    const int moved = fcntl(report[1], F_DUPFD_CLOEXEC, 3);
    close(report[1]);
    if (moved < 0) {
      close(report[0]);
      return -1;
    }
    report[1] = moved;
  }

  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  const pid_t pid = fork();
  if (pid == 0) ExecChild(program, terminal, banner, report[1]);
  close(report[1]);

  int status = -1;
  if (pid > 0) {
    int err = 0;
    ssize_t n;
    do {
      n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    int wstatus = 0;
    pid_t r;
    do {
      r = waitpid(pid, &wstatus, 0);
    } while (r < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof err)) {
      status = -1;  // exec failed
    } else if (r == pid && WIFEXITED(wstatus)) {
      status = WEXITSTATUS(wstatus);
    } else if (r == pid) {
      status = 128 + (WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0);
    }
  }
  close(report[0]);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return status;
}

namespace {

// The environment for a child: this process's, with the extra variables replacing any of
// the same name.
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [n, v] : extra) replaced = replaced || n == name;
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [n, v] : extra) out.emplace_back(n).append("=").append(v);
  return out;
}

std::vector<char*> CPointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

void Keep(std::string& kept, const char* data, size_t n) {
  kept.append(data, n);
  if (kept.size() > kCommandOutputKept) kept.erase(0, kept.size() - kCommandOutputKept);
}

// Reads the child's output until it exits (its pidfd is ready) or the pipe ends; then what
// is already in the pipe.
void CollectOutput(int out, int pidfd, std::string& kept) {
  char buf[4096];
  for (;;) {
    pollfd fds[2] = {{out, POLLIN, 0}, {pidfd, POLLIN, 0}};
    const int n = poll(fds, pidfd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (fds[0].revents != 0) {
      const ssize_t got = read(out, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;  // every writer closed it
      Keep(kept, buf, static_cast<size_t>(got));
      continue;
    }
    if (pidfd >= 0 && fds[1].revents != 0) break;  // exited; the pipe may stay open
  }
  const int flags = fcntl(out, F_GETFL);
  fcntl(out, F_SETFL, flags | O_NONBLOCK);
  for (ssize_t got; (got = read(out, buf, sizeof buf)) > 0;)
    Keep(kept, buf, static_cast<size_t>(got));
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& extraEnv) {
  CommandResult result;
  if (argv.empty()) {
    result.StartError = ENOENT;
    return result;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.StartError = errno;
    return result;
  }
  std::vector<std::string> args = argv;
  std::vector<std::string> env = ChildEnvironment(extraEnv);
  std::vector<char*> argp = CPointers(args);
  std::vector<char*> envp = CPointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(pipeFds[1]);
  if (err != 0) {
    close(pipeFds[0]);
    result.StartError = err;
    return result;
  }
  result.Started = true;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  CollectOutput(pipeFds[0], pidfd, result.Output);
  if (pidfd >= 0) close(pidfd);
  close(pipeFds[0]);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r == pid && WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  if (r == pid && WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  return result;
}

}  // namespace host
