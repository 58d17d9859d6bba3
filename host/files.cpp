#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "host/paths.h"

namespace host {
namespace {

// Appenders serialise on one byte far past any record, so an append never waits for a
// record lock held on existing records, and record locks never wait for an append.
constexpr int64_t kAppendLockOffset = int64_t{1} << 62;
// The RecordLock that LockAppends hands out stands for no record.
constexpr int64_t kAppendLockRecord = -2;
// ... and the one of LockAllRecords for all of them.
constexpr int64_t kAllRecordsLock = -3;

std::string ExistingOrGiven(const std::string& path) {
  auto r = ResolveExisting(path);
  return r ? *r : path;
}

// The DOS number for a name that cannot be opened: 3 when a directory on the way is missing.
int OpenError(const std::string& path, int err) {
  if (err == ENOENT) {
    auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      std::string dir = path.substr(0, slash);
      if (!ResolveExisting(dir)) return kPathNotFound;
    }
  }
  return DosErrorFromErrno(err);
}

int SetLock(int fd, short type, int64_t start, int64_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(len);
  int rc;
  do {
    rc = ::fcntl(fd, F_SETLKW, &fl);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

void WriteAll(int fd, const void* data, size_t len, int64_t offset, const std::string& path) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (len > 0) {
    ssize_t n =
        offset >= 0 ? ::pwrite(fd, p, len, static_cast<off_t>(offset)) : ::write(fd, p, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(path, true);
    }
    if (n == 0) throw FileError(kWriteError, path);
    p += n;
    len -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
}

// Reads up to len bytes at offset; returns the count read (short only at the end).
size_t ReadAt(int fd, void* data, size_t len, int64_t offset, const std::string& path) {
  auto* p = static_cast<uint8_t*>(data);
  size_t got = 0;
  while (got < len) {
    ssize_t n =
        ::pread(fd, p + got, len - got, static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(path);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// Flushes the directory that holds `path`, so a rename in it survives a power cut; a flush
// that fails is a write error of `path` (the rename is then not known to be on disk).
void FsyncDir(const std::string& path) {
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) ThrowErrno(path, true);
  // A directory some file systems cannot flush (EINVAL) is as durable as it gets.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) ThrowErrno(path, true);
}

// Closes a descriptor; a failure is an error of `path` only when the file was written (a
// failed close can mean that written data never reached the disk).
void CloseFd(int fd, bool written, const std::string& path) {
  if (::close(fd) != 0 && written && errno != EINTR) ThrowErrno(path, true);
}

}  // namespace

// ---- RecordLock ----

RecordLock::RecordLock(RecordLock&& o) noexcept : file_(o.file_), record_(o.record_) {
  o.file_ = nullptr;
}

RecordLock& RecordLock::operator=(RecordLock&& o) noexcept {
  if (this != &o) {
    Release();
    file_ = o.file_;
    record_ = o.record_;
    o.file_ = nullptr;
  }
  return *this;
}

RecordLock::~RecordLock() { Release(); }

void RecordLock::Release() {
  if (file_) file_->Unlock(record_);
  file_ = nullptr;
}

// ---- RecordFile ----

RecordFile::RecordFile(RecordFile&& o) noexcept
    : fd_(o.fd_),
      recordSize_(o.recordSize_),
      pos_(o.pos_),
      path_(std::move(o.path_)),
      held_(std::move(o.held_)),
      allHeld_(o.allHeld_),
      written_(o.written_) {
  o.fd_ = -1;
}

RecordFile& RecordFile::operator=(RecordFile&& o) noexcept {
  if (this != &o) {
    CloseQuietly();
    fd_ = o.fd_;
    recordSize_ = o.recordSize_;
    pos_ = o.pos_;
    path_ = std::move(o.path_);
    held_ = std::move(o.held_);
    allHeld_ = o.allHeld_;
    written_ = o.written_;
    o.fd_ = -1;
  }
  return *this;
}

RecordFile::~RecordFile() { CloseQuietly(); }

std::optional<RecordFile> RecordFile::TryOpen(const std::string& path, size_t recordSize,
                                              OpenMode mode, int* error) {
  std::string real = ExistingOrGiven(path);
  int flags = (mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  int fd = ::open(real.c_str(), flags);
  int err = 0;
  if (fd < 0) {
    err = OpenError(real, errno);
  } else {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      fd = -1;
      err = kAccessDenied;
    }
  }
  if (fd < 0) {
    if (error) *error = err;
    return std::nullopt;
  }
  if (error) *error = 0;
  RecordFile f;
  f.fd_ = fd;
  f.recordSize_ = recordSize == 0 ? 1 : recordSize;
  f.path_ = real;
  return f;
}

RecordFile RecordFile::Open(const std::string& path, size_t recordSize, OpenMode mode) {
  int err = 0;
  auto f = TryOpen(path, recordSize, mode, &err);
  if (!f) throw FileError(err, path);
  return std::move(*f);
}

static RecordFile OpenCreating(const std::string& path, size_t recordSize, bool truncate) {
  auto real = ResolveForCreate(path);
  if (!real) throw FileError(kPathNotFound, path);
  int fd = ::open(real->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0666);
  if (fd < 0) throw FileError(DosErrorFromErrno(errno, true), path);
  ::close(fd);
  return RecordFile::Open(*real, recordSize, OpenMode::ReadWrite);
}

RecordFile RecordFile::Create(const std::string& path, size_t recordSize) {
  return OpenCreating(path, recordSize, true);
}

RecordFile RecordFile::OpenOrCreate(const std::string& path, size_t recordSize) {
  return OpenCreating(path, recordSize, false);
}

void RecordFile::CheckOpen() const {
  if (fd_ < 0) throw FileError(kFileNotOpen, path_);
}

int64_t RecordFile::Count() const {
  CheckOpen();
  struct stat st;
  if (::fstat(fd_, &st) != 0) ThrowErrno(path_);
  return static_cast<int64_t>(st.st_size) / static_cast<int64_t>(recordSize_);
}

void RecordFile::Read(int64_t n, std::span<uint8_t> record) {
  CheckOpen();
  if (n < 0 || record.size() != recordSize_) throw FileError(kReadBeyondEnd, path_);
  size_t got =
      ReadAt(fd_, record.data(), recordSize_, n * static_cast<int64_t>(recordSize_), path_);
  if (got != recordSize_) throw FileError(kReadBeyondEnd, path_);
  pos_ = n + 1;
}

std::vector<uint8_t> RecordFile::Read(int64_t n) {
  std::vector<uint8_t> buf(recordSize_);
  Read(n, buf);
  return buf;
}

std::vector<uint8_t> RecordFile::ReadAllRecords() {
  std::vector<uint8_t> buf(static_cast<size_t>(Count()) * recordSize_);
  const size_t n = ReadRecords(0, buf);  // the file may have shrunk meanwhile
  buf.resize(n * recordSize_);
  pos_ = static_cast<int64_t>(n);
  return buf;
}

size_t RecordFile::ReadRecords(int64_t first, std::span<uint8_t> into) {
  CheckOpen();
  if (first < 0) throw FileError(kReadBeyondEnd, path_);
  const size_t want = into.size() - into.size() % recordSize_;
  const size_t got =
      ReadAt(fd_, into.data(), want, first * static_cast<int64_t>(recordSize_), path_);
  return got / recordSize_;
}

bool RecordFile::ReadNext(std::span<uint8_t> record) {
  CheckOpen();
  if (pos_ < 0 || record.size() != recordSize_) return false;
  size_t got =
      ReadAt(fd_, record.data(), recordSize_, pos_ * static_cast<int64_t>(recordSize_), path_);
  if (got != recordSize_) return false;
  ++pos_;
  return true;
}

// A lock that cannot be had (no locks on this file system, none left: ENOLCK) fails the
// operation it was taken for: writing without it could tear another writer's record.
void RecordFile::LockRange(int64_t start, int64_t len) {
  if (SetLock(fd_, F_WRLCK, start, len) != 0) ThrowErrno(path_, true);
}

// An unlock that fails leaves the lock to the close, which drops it in any case.
void RecordFile::UnlockRange(int64_t start, int64_t len) { SetLock(fd_, F_UNLCK, start, len); }

void RecordFile::Unlock(int64_t record) {
  if (record == kAppendLockRecord) {
    if (fd_ >= 0) UnlockRange(kAppendLockOffset, 1);
    return;
  }
  if (record == kAllRecordsLock) {
    if (fd_ >= 0 && allHeld_) UnlockRange(0, kAppendLockOffset);
    allHeld_ = false;
    return;
  }
  if (fd_ >= 0 && held_.erase(record)) {
    UnlockRange(record * static_cast<int64_t>(recordSize_), static_cast<int64_t>(recordSize_));
  }
}

RecordLock RecordFile::LockRecord(int64_t n) {
  CheckOpen();
  if (n < 0) throw FileError(kReadBeyondEnd, path_);
  if (allHeld_) return RecordLock();
  if (held_.count(n)) throw FileError(kAccessDenied, path_);  // one holder per record
  LockRange(n * static_cast<int64_t>(recordSize_), static_cast<int64_t>(recordSize_));
  held_.insert(n);
  return RecordLock(this, n);
}

void RecordFile::Write(int64_t n, std::span<const uint8_t> record, std::span<const uint8_t> old) {
  CheckOpen();
  if (n < 0 || record.size() != recordSize_ || (!old.empty() && old.size() != recordSize_))
    throw FileError(kWriteError, path_);
  const int64_t off = n * static_cast<int64_t>(recordSize_);
  const bool held = allHeld_ || held_.count(n) != 0;
  RecordLock lock;
  if (!held) {
    LockRange(off, static_cast<int64_t>(recordSize_));
    held_.insert(n);
    lock = RecordLock(this, n);
  }
  // The record as it stands, to put back when the new one goes in only part way.
  std::vector<uint8_t> before;
  if (old.empty()) {
    before.resize(recordSize_);
    before.resize(ReadAt(fd_, before.data(), recordSize_, off, path_));
    old = before;
  }
  written_ = true;
  try {
    WriteAll(fd_, record.data(), recordSize_, off, path_);
  } catch (const FileError&) {
    Restore(off, old);
    throw;
  }
  pos_ = n + 1;
}

// After a write that failed at `off`: the old record's bytes go back, so the file never holds
// a half-new record; when even that fails the error says so. A record that was not there
// before is cut off again (should the cut fail, the bytes left are no whole record, and the
// next record written there goes over them).
void RecordFile::Restore(int64_t off, std::span<const uint8_t> old) {
  if (old.size() != recordSize_) {
    [[maybe_unused]] const int rc = ::ftruncate(fd_, static_cast<off_t>(off));
    return;
  }
  try {
    WriteAll(fd_, old.data(), old.size(), off, path_);
  } catch (const FileError&) {
    const int64_t n = off / static_cast<int64_t>(recordSize_);
    throw FileError(kWriteError, path_ + " (record " + std::to_string(n) +
                                     " half written: its old bytes could not be put back)");
  }
}

RecordLock RecordFile::LockAllRecords() {
  CheckOpen();
  if (allHeld_) return RecordLock();
  LockRange(0, kAppendLockOffset);
  allHeld_ = true;
  return RecordLock(this, kAllRecordsLock);
}

RecordLock RecordFile::LockAppends() {
  CheckOpen();
  LockRange(kAppendLockOffset, 1);
  return RecordLock(this, kAppendLockRecord);
}

// True when the name now leads to another file than the one open (a rebuild renamed a new
// file over it while this one waited for the append lock).
bool RecordFile::ReplacedOnDisk() const {
  struct stat open, named;
  if (::fstat(fd_, &open) != 0 || ::stat(path_.c_str(), &named) != 0) return false;
  return open.st_ino != named.st_ino || open.st_dev != named.st_dev;
}

int64_t RecordFile::Append(std::span<const uint8_t> record, bool flush) {
  CheckOpen();
  if (record.size() != recordSize_) throw FileError(kWriteError, path_);
  RecordLock appending = LockAppends();
  // Follow a rebuild that replaced the file meanwhile, so the record lands in the live file.
  for (int tries = 0; tries < 8 && ReplacedOnDisk(); ++tries) {
    int flags = ::fcntl(fd_, F_GETFL);
    int fd = ::open(path_.c_str(), (flags & O_ACCMODE) | O_CLOEXEC);
    if (fd < 0) break;
    appending.Release();
    // Drops this process's locks on the old file (none are kept across this); its own
    // appends were flushed or reported when they were made.
    ::close(fd_);
    fd_ = fd;
    held_.clear();
    allHeld_ = false;
    appending = LockAppends();
  }
  const int64_t n = Count();
  const int64_t at = n * static_cast<int64_t>(recordSize_);
  written_ = true;
  try {
    WriteAll(fd_, record.data(), recordSize_, at, path_);
    if (flush) Sync();
  } catch (const FileError&) {
    // Still under the append lock: no other record can follow the torn one yet. The write's
    // own error is the one to tell (see Restore on a cut that fails too).
    Restore(at, {});
    throw;
  }
  pos_ = n + 1;
  return n;
}

void RecordFile::Sync() {
  CheckOpen();
  if (::fsync(fd_) != 0 && errno != EINVAL) ThrowErrno(path_, true);
  written_ = false;  // on disk: the close has nothing left to lose
}

void RecordFile::Close() {
  const int fd = fd_;
  const bool written = written_;
  fd_ = -1;
  written_ = false;
  held_.clear();
  allHeld_ = false;
  if (fd >= 0) CloseFd(fd, written, path_);  // releases every lock this process holds on it
}

void RecordFile::CloseQuietly() noexcept {
  try {
    Close();
  } catch (const FileError&) {
    // dropped without Close: nobody is left to tell
  }
}

// ---- Whole-file helpers ----

std::optional<std::string> TryReadWholeFile(const std::string& path, size_t maxBytes) {
  try {
    return ReadWholeFile(path, maxBytes);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

namespace {

// Opens the file for a whole read; returns the descriptor and how many bytes to ask for.
std::pair<Fd, size_t> OpenForWholeRead(const std::string& path, size_t maxBytes) {
  std::string real = ExistingOrGiven(path);
  Fd fd(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw FileError(OpenError(real, errno), path);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(path);
  if (S_ISDIR(st.st_mode)) throw FileError(kAccessDenied, path);
  size_t want = maxBytes;
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) < want)
    want = static_cast<size_t>(st.st_size);
  return {std::move(fd), want};
}

}  // namespace

std::string ReadWholeFile(const std::string& path, size_t maxBytes) {
  auto [fd, want] = OpenForWholeRead(path, maxBytes);
  std::string out;
  out.resize(want);
  size_t got = ReadAt(fd.get(), out.data(), want, 0, path);
  out.resize(got);
  return out;
}

FileBytes ReadFileBytes(const std::string& path, size_t maxBytes) {
  auto [fd, want] = OpenForWholeRead(path, maxBytes);
  FileBytes out;
  out.data.reset(new char[want == 0 ? 1 : want]);  // left uncleared: the read fills it
  out.size = ReadAt(fd.get(), out.data.get(), want, 0, path);
  return out;
}

std::vector<std::string> ReadLines(const std::string& path, size_t maxBytes) {
  std::string data = ReadWholeFile(path, maxBytes);
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < data.size()) {
    size_t j = data.find('\n', i);
    if (j == std::string::npos) j = data.size();
    std::string line = data.substr(i, j - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    i = j + 1;
  }
  return lines;
}

std::string ReadHeadLines(const std::string& path, size_t count, size_t lineMax) {
  const Fd fd = OpenForWholeRead(path, SIZE_MAX).first;
  std::string out;
  std::string line;     // the current line's first lineMax + 1 bytes
  bool longer = false;  // the current line has more bytes than those
  bool inLine = false;  // bytes of the current line have been read
  size_t lines = 0;
  auto endLine = [&] {
    if (!longer && !line.empty() && line.back() == '\r') line.pop_back();
    out.append(line, 0, std::min(line.size(), lineMax));
    out += "\r\n";  // a line that itself ends in CR keeps it when the text is split again
    line.clear();
    longer = inLine = false;
    ++lines;
  };
  std::string piece(1u << 16, '\0');
  int64_t offset = 0;
  while (lines < count) {
    const size_t got = ReadAt(fd.get(), piece.data(), piece.size(), offset, path);
    if (got == 0) break;
    offset += static_cast<int64_t>(got);
    for (size_t i = 0; i < got && lines < count; ++i) {
      const char c = piece[i];
      if (c == '\n') {
        endLine();
        continue;
      }
      inLine = true;
      if (line.size() <= lineMax) {
        line += c;
      } else {
        longer = true;
      }
    }
  }
  if (inLine && lines < count) endLine();
  return out;
}

// ---- AppendFile ----

AppendFile::AppendFile(AppendFile&& o) noexcept
    : fd_(o.fd_),
      created_(o.created_),
      wrote_(o.wrote_),
      readable_(o.readable_),
      kept_(o.kept_),
      path_(std::move(o.path_)) {
  o.fd_ = -1;
}

AppendFile& AppendFile::operator=(AppendFile&& o) noexcept {
  if (this != &o) {
    CloseQuietly();
    fd_ = o.fd_;
    created_ = o.created_;
    wrote_ = o.wrote_;
    readable_ = o.readable_;
    kept_ = o.kept_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

AppendFile::~AppendFile() { CloseQuietly(); }

void AppendFile::CloseQuietly() noexcept {
  try {
    Close();
  } catch (const FileError&) {
    // dropped without Close: nobody is left to tell
  }
}

AppendFile AppendFile::Open(const std::string& path) {
  auto real = ResolveForCreate(path);
  if (!real) throw FileError(kPathNotFound, path);
  AppendFile f;
  f.path_ = *real;
  const char* name = real->c_str();
  for (int tries = 0; tries < 3 && f.fd_ < 0; ++tries) {
    f.fd_ = ::open(name, O_RDWR | O_APPEND | O_CLOEXEC);
    f.readable_ = f.fd_ >= 0;
    if (f.fd_ < 0 && errno == EACCES) f.fd_ = ::open(name, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (f.fd_ >= 0 || errno != ENOENT) break;
    // Missing: create it, noting that this one did (another process may win the race).
    f.fd_ = ::open(name, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    f.created_ = f.readable_ = f.fd_ >= 0;
    if (f.fd_ < 0 && errno != EEXIST) break;
  }
  if (f.fd_ < 0) throw FileError(DosErrorFromErrno(errno, true), path);
  return f;
}

void AppendFile::Append(std::string_view bytes, std::span<const size_t> wholeEnds) {
  if (fd_ < 0) throw FileError(kFileNotOpen, path_);
  kept_ = 0;
  if (SetLock(fd_, F_WRLCK, kAppendLockOffset, 1) != 0) ThrowErrno(path_, true);
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    SetLock(fd_, F_UNLCK, kAppendLockOffset, 1);
    ThrowErrno(path_, true);
  }
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
  }
  if (err != 0) {
    // Still under the lock: keep the pieces that went whole, cut off the torn rest.
    size_t keep = 0;
    for (size_t end : wholeEnds)
      if (end <= done) keep = end;
    wrote_ = wrote_ || done > 0;
    kept_ = keep;
    if (::ftruncate(fd_, st.st_size + static_cast<off_t>(keep)) != 0) {
      // The torn rest stays behind the whole pieces: the caller learns that the file no
      // longer ends whole.
      SetLock(fd_, F_UNLCK, kAppendLockOffset, 1);
      throw FileError(kWriteError, path_ + " (a torn piece at its end could not be cut off)");
    }
    SetLock(fd_, F_UNLCK, kAppendLockOffset, 1);
    throw FileError(DosErrorFromErrno(err, true), path_);
  }
  SetLock(fd_, F_UNLCK, kAppendLockOffset, 1);
  wrote_ = true;
  kept_ = bytes.size();
}

void AppendFile::Sync() {
  if (fd_ < 0) throw FileError(kFileNotOpen, path_);
  if (::fsync(fd_) != 0 && errno != EINVAL) ThrowErrno(path_, true);
}

int64_t AppendFile::Size() const {
  struct stat st;
  if (fd_ < 0) throw FileError(kFileNotOpen, path_);
  if (::fstat(fd_, &st) != 0) ThrowErrno(path_);
  return static_cast<int64_t>(st.st_size);
}

std::optional<std::string> AppendFile::ReadAt(int64_t offset, size_t len) const {
  if (fd_ < 0 || !readable_) return std::nullopt;
  std::string out(len, '\0');
  out.resize(host::ReadAt(fd_, out.data(), len, offset, path_));
  return out;
}

void AppendFile::Truncate(int64_t size) {
  if (fd_ < 0) throw FileError(kFileNotOpen, path_);
  if (SetLock(fd_, F_WRLCK, kAppendLockOffset, 1) != 0) ThrowErrno(path_, true);
  const int rc = ::ftruncate(fd_, static_cast<off_t>(size));
  const int err = errno;
  SetLock(fd_, F_UNLCK, kAppendLockOffset, 1);
  if (rc != 0) throw FileError(DosErrorFromErrno(err, true), path_);
}

void AppendFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (created_ && !wrote_) {
    // Nothing of ours reached it: remove the empty file again, unless another writer has
    // put something in meanwhile (without the lock it is left: an empty log harms nobody).
    struct stat st;
    if (SetLock(fd, F_WRLCK, kAppendLockOffset, 1) == 0 && ::fstat(fd, &st) == 0 && st.st_size == 0)
      ::unlink(path_.c_str());
  }
  CloseFd(fd, wrote_, path_);
}

void AppendToFile(const std::string& path, std::string_view bytes) {
  AppendFile f = AppendFile::Open(path);
  f.Append(bytes);
  f.Close();
}

std::string ReplaceTarget(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on nested links
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n <= 0) return at;
    target.resize(static_cast<size_t>(n));
    if (target[0] != '/') {
      const size_t slash = at.rfind('/');
      if (slash != std::string::npos) target.insert(0, at, 0, slash + 1);
    }
    auto spelled = ResolveForCreate(target);
    at = spelled ? *spelled : target;
  }
  throw FileError(kPathNotFound, path);  // a loop of links leads nowhere
}

namespace {

// The temporary files of WriteFileAtomic are named after the target and the process that
// writes them: "EXITINFO.BBS.qvl1234-AbC123".
std::string TemporaryPrefix(const std::string& real) { return real + ".qvl"; }

}  // namespace

// Only names of this pattern whose process is gone are removed: a kill between the write and
// the rename costs nothing lasting. Nothing is reported: it only tidies.
void RemoveStaleTemporaries(const std::string& path) {
  std::string real;
  try {
    real = ReplaceTarget(path);
  } catch (const FileError&) {
    return;  // a loop of links: nothing of ours can be beside it
  }
  const size_t slash = real.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : real.substr(0, slash + 1);
  const std::string prefix =
      TemporaryPrefix(real).substr(slash == std::string::npos ? 0 : slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || rest.size() != dash + 7) continue;
    long pid = 0;
    for (const char c : rest.substr(0, dash)) {
      if (c < '0' || c > '9' || pid > 1L << 30) {
        pid = 0;
        break;
      }
      pid = pid * 10 + (c - '0');
    }
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      ::unlink((slash == std::string::npos ? std::string(name) : dir + std::string(name)).c_str());
  }
  ::closedir(d);
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  auto given = ResolveForCreate(path);
  if (!given) throw FileError(kPathNotFound, path);
  const std::string real = ReplaceTarget(*given);
  RemoveStaleTemporaries(real);
  std::string tmp = TemporaryPrefix(real) + std::to_string(::getpid()) + "-XXXXXX";
  int raw = ::mkstemp(tmp.data());
  if (raw < 0) throw FileError(DosErrorFromErrno(errno, true), path);
  Fd fd(raw);
  try {
    // Keep the target's permissions when it exists.
    struct stat st;
    if (::stat(real.c_str(), &st) == 0)
      ::fchmod(fd.get(), st.st_mode & 07777);
    else
      ::fchmod(fd.get(), 0644);
    WriteAll(fd.get(), bytes.data(), bytes.size(), 0, path);
    if (::fsync(fd.get()) != 0) ThrowErrno(path, true);
    CloseFd(fd.release(), true, path);
    if (::rename(tmp.c_str(), real.c_str()) != 0) ThrowErrno(path, true);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  FsyncDir(real);
}

int DeleteFile(const std::string& path) {
  auto real = ResolveExisting(path);
  if (!real) return -OpenError(path, ENOENT);
  struct stat st;
  if (::lstat(real->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return -kAccessDenied;
  if (::unlink(real->c_str()) != 0) return -DosErrorFromErrno(errno);
  return 0;
}

void RenameFile(const std::string& from, const std::string& to) {
  auto src = ResolveExisting(from);
  if (!src) throw FileError(OpenError(from, ENOENT), from);
  auto dst = ResolveForCreate(to);
  if (!dst) throw FileError(kPathNotFound, to);
  const std::string target = ReplaceTarget(*dst);
  if (::rename(src->c_str(), target.c_str()) != 0) ThrowErrno(to, true);
  FsyncDir(target);
}

void CopyFileMode(const std::string& from, const std::string& to) {
  auto src = ResolveExisting(from);
  auto dst = ResolveExisting(to);
  struct stat st;
  if (src && dst && ::stat(src->c_str(), &st) == 0) ::chmod(dst->c_str(), st.st_mode & 07777);
}

bool FileExists(const std::string& path) { return ResolveExisting(path).has_value(); }

bool IsRegularFile(const std::string& path) {
  auto real = ResolveExisting(path);
  struct stat st;
  return real && ::stat(real->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) ThrowErrno(path, true);
}

std::optional<int64_t> FileSize(const std::string& path) {
  auto real = ResolveExisting(path);
  struct stat st;
  if (!real || ::stat(real->c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace host
