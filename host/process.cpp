#include "host/process.h"

#include <fcntl.h>
#include <signal.h>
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

}  // namespace host
