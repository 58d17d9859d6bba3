// A preload library for the fault sweep: it counts the file operations one program makes on
// the files of one directory and fails the chosen one, the way a full disk, a failing disk,
// a file system without locks or a kill at that moment would.
//
//   QVL_FAULT_DIR    only files under this directory count (absolute, without a trailing /)
//   QVL_FAULT_TRACE  a file that gets one line per counted call: "N OP PATH"
//   QVL_FAULT_AT     the call (from 1) to fail; unset or 0: count only
//   QVL_FAULT_KIND   eio, enospc, enolck: that call fails with the error;
//                    short: a write writes half its bytes, and the next write to that file
//                    fails with ENOSPC (other calls fail with EIO);
//                    kill: the process is killed (SIGKILL) as it makes the call
//   QVL_FAULT_THEN   after the fault, the first later call of this operation (ftruncate,
//                    pwrite...) fails with EIO as well: a fault while mending the first one
//   QVL_FAULT_NOSLEEP  1: nanosleep returns at once (the pauses a program makes for the
//                    reader's eye are not what the sweep tests, and they would rule its time)
//
// Counted: open, mkstemp, read, pread, write, pwrite, fsync, fdatasync, ftruncate, rename,
// unlink, close and fcntl lock requests (unlocks go through). The variable LD_PRELOAD is
// removed at start, so the programs a program runs are not counted.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxFd = 4096;

struct Shim {
  std::string dir;
  int trace = -1;
  long at = 0;
  long count = 0;
  std::string kind;
  std::string then;
  bool fired = false;
  bool noSleep = false;
  bool thenFired = false;
  int shortFd = -1;  // the next write to it fails after a short one
  std::string paths[kMaxFd];
  bool tracked[kMaxFd] = {};
};

Shim& S() {
  static Shim* shim = new Shim;  // never destroyed: closes may come after static teardown
  return *shim;
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);

void TraceLine(long n, const char* op, const std::string& path) {
  Shim& s = S();
  if (s.trace < 0) return;
  char head[64];
  const int len = std::snprintf(head, sizeof head, "%ld %s ", n, op);
  static const auto write = Real<WriteFn>("write");
  std::string line(head, static_cast<size_t>(len));
  line += path;
  line += '\n';
  [[maybe_unused]] const ssize_t rc = write(s.trace, line.data(), line.size());
}

__attribute__((constructor)) void Start() {
  Shim& s = S();
  if (const char* d = std::getenv("QVL_FAULT_DIR")) s.dir = d;
  if (const char* a = std::getenv("QVL_FAULT_AT")) s.at = std::strtol(a, nullptr, 10);
  if (const char* k = std::getenv("QVL_FAULT_KIND")) s.kind = k;
  if (const char* t = std::getenv("QVL_FAULT_THEN")) s.then = t;
  if (const char* n = std::getenv("QVL_FAULT_NOSLEEP")) s.noSleep = std::strcmp(n, "1") == 0;
  if (const char* t = std::getenv("QVL_FAULT_TRACE")) {
    using OpenFn = int (*)(const char*, int, ...);
    s.trace = Real<OpenFn>("open")(t, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
  unsetenv("LD_PRELOAD");
}

std::string Absolute(const char* path) {
  if (path == nullptr) return {};
  if (path[0] == '/') return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

bool Under(const std::string& path) {
  const std::string& dir = S().dir;
  return !dir.empty() && path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         path[dir.size()] == '/';
}

bool Tracked(int fd) { return fd >= 0 && fd < kMaxFd && S().tracked[fd]; }

// What to do with a counted call: 0 go on, else the errno to fail it with. `op` names it.
int Decide(const char* op, const std::string& path) {
  Shim& s = S();
  s.shortFd = -1;  // a short write's rest is only the very next call
  const long n = ++s.count;
  TraceLine(n, op, path);
  if (s.fired && !s.thenFired && !s.then.empty() && s.then == op) {
    s.thenFired = true;
    return EIO;
  }
  if (s.at == 0 || n != s.at) return 0;
  s.fired = true;
  if (s.kind == "kill") {
    raise(SIGKILL);
    pause();
  }
  if (s.kind == "enospc") return ENOSPC;
  if (s.kind == "enolck") return ENOLCK;
  return EIO;  // eio, and short on a call that is no write
}

int Fail(int err) {
  errno = err;
  return -1;
}

void Track(int fd, const std::string& path) {
  if (fd < 0 || fd >= kMaxFd) return;
  S().tracked[fd] = true;
  S().paths[fd] = path;
}

int OpenCounted(const char* name, const char* op, int flags, mode_t mode) {
  using OpenFn = int (*)(const char*, int, ...);
  static const auto real = Real<OpenFn>(op);
  const std::string path = Absolute(name);
  if (!Under(path)) return real(name, flags, mode);
  if (const int err = Decide("open", path)) return Fail(err);
  const int fd = real(name, flags, mode);
  Track(fd, path);
  return fd;
}

// A write: short writes half and arms the next write to fail.
template <typename F>
ssize_t WriteCounted(const char* op, int fd, size_t len, F&& real) {
  if (!Tracked(fd)) return real(len);
  Shim& s = S();
  if (s.shortFd == fd) {
    s.shortFd = -1;
    TraceLine(s.count, "(rest)", s.paths[fd]);
    return Fail(ENOSPC);
  }
  if (const int err = Decide(op, s.paths[fd])) {
    if (s.kind == "short" && s.count == s.at && len > 1) {
      s.shortFd = fd;
      return real(len / 2);
    }
    return Fail(err);
  }
  return real(len);
}

template <typename F>
int FdCounted(const char* op, int fd, F&& real) {
  if (!Tracked(fd)) return real();
  if (const int err = Decide(op, S().paths[fd])) return Fail(err);
  return real();
}

}  // namespace

extern "C" {

int open(const char* name, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  return OpenCounted(name, "open", flags, mode);
}

int open64(const char* name, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  return OpenCounted(name, "open64", flags, mode);
}

int mkstemp(char* tmpl) {
  using Fn = int (*)(char*);
  static const auto real = Real<Fn>("mkstemp");
  const std::string path = Absolute(tmpl);
  if (!Under(path)) return real(tmpl);
  if (const int err = Decide("open", path)) return Fail(err);
  const int fd = real(tmpl);
  Track(fd, Absolute(tmpl));
  return fd;
}

ssize_t read(int fd, void* buf, size_t len) {
  using Fn = ssize_t (*)(int, void*, size_t);
  static const auto real = Real<Fn>("read");
  if (!Tracked(fd)) return real(fd, buf, len);
  if (const int err = Decide("read", S().paths[fd])) return Fail(err);
  return real(fd, buf, len);
}

ssize_t pread(int fd, void* buf, size_t len, off_t off) {
  using Fn = ssize_t (*)(int, void*, size_t, off_t);
  static const auto real = Real<Fn>("pread");
  if (!Tracked(fd)) return real(fd, buf, len, off);
  if (const int err = Decide("pread", S().paths[fd])) return Fail(err);
  return real(fd, buf, len, off);
}

ssize_t pread64(int fd, void* buf, size_t len, off_t off) { return pread(fd, buf, len, off); }

ssize_t write(int fd, const void* buf, size_t len) {
  static const auto real = Real<WriteFn>("write");
  return WriteCounted("write", fd, len, [&](size_t n) { return real(fd, buf, n); });
}

ssize_t pwrite(int fd, const void* buf, size_t len, off_t off) {
  using Fn = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto real = Real<Fn>("pwrite");
  return WriteCounted("pwrite", fd, len, [&](size_t n) { return real(fd, buf, n, off); });
}

ssize_t pwrite64(int fd, const void* buf, size_t len, off_t off) {
  return pwrite(fd, buf, len, off);
}

int fsync(int fd) {
  using Fn = int (*)(int);
  static const auto real = Real<Fn>("fsync");
  return FdCounted("fsync", fd, [&] { return real(fd); });
}

int fdatasync(int fd) {
  using Fn = int (*)(int);
  static const auto real = Real<Fn>("fdatasync");
  return FdCounted("fdatasync", fd, [&] { return real(fd); });
}

int ftruncate(int fd, off_t len) {
  using Fn = int (*)(int, off_t);
  static const auto real = Real<Fn>("ftruncate");
  return FdCounted("ftruncate", fd, [&] { return real(fd, len); });
}

int ftruncate64(int fd, off_t len) { return ftruncate(fd, len); }

int close(int fd) {
  using Fn = int (*)(int);
  static const auto real = Real<Fn>("close");
  if (!Tracked(fd)) return real(fd);
  const std::string path = S().paths[fd];
  S().tracked[fd] = false;
  if (S().shortFd == fd) S().shortFd = -1;
  const int err = Decide("close", path);
  const int rc = real(fd);  // the descriptor is gone either way, as on Linux
  return err != 0 ? Fail(err) : rc;
}

int rename(const char* from, const char* to) {
  using Fn = int (*)(const char*, const char*);
  static const auto real = Real<Fn>("rename");
  const std::string path = Absolute(to);
  if (!Under(path) && !Under(Absolute(from))) return real(from, to);
  if (const int err = Decide("rename", path)) return Fail(err);
  return real(from, to);
}

int unlink(const char* name) {
  using Fn = int (*)(const char*);
  static const auto real = Real<Fn>("unlink");
  const std::string path = Absolute(name);
  if (!Under(path)) return real(name);
  if (const int err = Decide("unlink", path)) return Fail(err);
  return real(name);
}

int fcntl(int fd, int cmd, ...) {
  using Fn = int (*)(int, int, ...);
  static const auto real = Real<Fn>("fcntl");
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  const bool lock = cmd == F_SETLK || cmd == F_SETLKW || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW;
  if (lock && Tracked(fd) && static_cast<struct flock*>(arg)->l_type != F_UNLCK) {
    if (const int err = Decide("lock", S().paths[fd])) return Fail(err);
  }
  return real(fd, cmd, arg);
}

int nanosleep(const struct timespec* req, struct timespec* rem) {
  using Fn = int (*)(const struct timespec*, struct timespec*);
  static const auto real = Real<Fn>("nanosleep");
  if (!S().noSleep) return real(req, rem);
  if (rem != nullptr) *rem = {};
  return 0;
}

int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return fcntl(fd, cmd, arg);
}

}  // extern "C"
