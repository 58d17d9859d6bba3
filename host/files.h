// Files on the host: files of fixed-size records with POSIX record locks, and the
// whole-file text helpers the programs need. Every failure throws host::FileError with its
// DOS error number (or returns it where noted). Every path is resolved case-insensitively
// (host/paths.h): "UserData.Dat" opens an existing USERDATA.DAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/errors.h"

namespace host {

enum class OpenMode { ReadOnly, ReadWrite };

class RecordFile;

// Holds the write lock on one record (fcntl F_SETLKW, blocking) until destroyed. Used for
// "re-read under lock, then write": auto lock = file.LockRecord(n); file.Read(n, buf);
// ...; file.Write(n, buf);
class RecordLock {
 public:
  RecordLock() = default;
  RecordLock(RecordLock&& other) noexcept;
  RecordLock& operator=(RecordLock&& other) noexcept;
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  ~RecordLock();
  void Release();

 private:
  friend class RecordFile;
  RecordLock(RecordFile* file, int64_t record) : file_(file), record_(record) {}
  RecordFile* file_ = nullptr;
  int64_t record_ = -1;
};

// A file of records of one fixed size. Record n starts at byte n * RecordSize(); Count() is
// the file size divided by the record size (a trailing partial record is not counted).
// Movable, closes on destruction.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // Opens an existing file; throws FileError (2 not found, 3 path not found, 5 denied...).
  static RecordFile Open(const std::string& path, size_t recordSize,
                         OpenMode mode = OpenMode::ReadWrite);
  // As Open, but nullopt instead of a throw when the file cannot be opened; `error`, when
  // given, receives the DOS number.
  static std::optional<RecordFile> TryOpen(const std::string& path, size_t recordSize,
                                           OpenMode mode = OpenMode::ReadWrite,
                                           int* error = nullptr);
  // Creates the file empty (truncating an existing one), open read/write.
  static RecordFile Create(const std::string& path, size_t recordSize);
  // Opens read/write, creating the file empty only when it does not exist yet (never
  // truncates, so a second node creating it at the same moment loses nothing).
  static RecordFile OpenOrCreate(const std::string& path, size_t recordSize);

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  size_t RecordSize() const { return recordSize_; }

  // Number of whole records now in the file.
  int64_t Count() const;
  // Reads record n whole into `record` (size = RecordSize()); a record not wholly in the
  // file throws 100. Afterwards Pos() is n + 1.
  void Read(int64_t n, std::span<uint8_t> record);
  std::vector<uint8_t> Read(int64_t n);
  // The bytes of every whole record from record 0 on, in one read (Count() * RecordSize()).
  // Afterwards Pos() is the record count read.
  std::vector<uint8_t> ReadAllRecords();
  // Whole records from record `first` on, as many as `into` holds (its size a multiple of
  // RecordSize()), in one read; returns how many came (fewer at the end of the file). A file
  // read piece by piece this way needs only a piece of memory.
  size_t ReadRecords(int64_t first, std::span<uint8_t> into);
  // Writes record n (under its record lock); n may be Count() to extend the file.
  // Afterwards Pos() is n + 1. A write that fails part way puts the record's old bytes back
  // (`old`, when the caller has them, else read first), or cuts a new record off again, so
  // the file never holds a half-new record; the error is thrown.
  void Write(int64_t n, std::span<const uint8_t> record, std::span<const uint8_t> old = {});
  // Takes the record count and writes the record there under one lock, so two processes
  // appending at once never land on the same record number. Returns the record number. A
  // record that cannot be written whole (a full disk) is cut off again under the same lock,
  // so the file ends with the last whole record, and the error is thrown. With `flush` the
  // record is flushed to disk (fsync) before the lock is released; a flush that fails cuts the
  // record off too, so a record is never reported stored that a power cut can take away.
  int64_t Append(std::span<const uint8_t> record, bool flush = false);
  // A lock that cannot be had (ENOLCK, a file system without locks) throws FileError.
  // Blocks until the write lock on record n is held. While LockAllRecords' lock is held it
  // covers n already: the lock handed out then holds nothing of its own.
  RecordLock LockRecord(int64_t n);
  // Blocks until the write lock on every record, those past the end too, is held: one lock
  // for a batch of in-place rewrites (Write then takes no lock of its own). Appends go on.
  RecordLock LockAllRecords();
  // Holds off every Append to this file (in this and other processes) while it lives: a
  // rebuild takes it around its last copy and the rename, so no append lands in the old file.
  RecordLock LockAppends();

  // Sequential position, in records.
  void Seek(int64_t n) { pos_ = n; }
  int64_t Pos() const { return pos_; }
  bool Eof() const { return pos_ >= Count(); }
  // Reads the record at Pos() and advances; false (nothing read) when it is not wholly there.
  bool ReadNext(std::span<uint8_t> record);

  void Sync();
  // Closes; a close that fails after a write that was not flushed since (Sync) throws
  // FileError: the written data may not have reached the disk. The destructor closes
  // without a word.
  void Close();

 private:
  friend class RecordLock;
  void LockRange(int64_t start, int64_t len);
  void UnlockRange(int64_t start, int64_t len);
  void CheckOpen() const;
  void Unlock(int64_t record);
  bool ReplacedOnDisk() const;
  void Restore(int64_t off, std::span<const uint8_t> old);
  void CloseQuietly() noexcept;

  int fd_ = -1;
  size_t recordSize_ = 0;
  int64_t pos_ = 0;
  std::string path_;
  std::set<int64_t> held_;  // records locked through RecordLock: Write does not relock
  bool allHeld_ = false;    // LockAllRecords' lock is held
  bool written_ = false;    // written since it was opened: a failed close is an error
};

// The file's bytes, at most the first maxBytes of them. Throws FileError when the file
// cannot be opened or read.
std::string ReadWholeFile(const std::string& path, size_t maxBytes = 16u << 20);
// A file's bytes in a buffer that is not cleared before the read (for large text screens
// read once and scanned once); the same caps and errors as ReadWholeFile.
struct FileBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string_view View() const { return {data.get(), size}; }
};
FileBytes ReadFileBytes(const std::string& path, size_t maxBytes = 16u << 20);
// As ReadWholeFile, nullopt when the file cannot be opened or read.
std::optional<std::string> TryReadWholeFile(const std::string& path, size_t maxBytes = 16u << 20);
// The file's lines, split at LF with one CR before it dropped (CR LF and LF both end a
// line; a last line without an end counts). At most maxBytes are read.
std::vector<std::string> ReadLines(const std::string& path, size_t maxBytes = 1u << 20);
// The first `count` lines of a text file of any size, each kept to its first lineMax
// characters, as text: every line the file has (split at LF, one CR before it dropped, a
// last line without an end counted) followed by CR LF. The file is read in pieces, so a
// line of any length costs no more memory than lineMax.
std::string ReadHeadLines(const std::string& path, size_t count, size_t lineMax);
// A text file that grows by whole pieces (a log): each Append writes its bytes at the end
// under the append lock, and a piece that cannot be written whole (a full disk) is cut off
// again under that lock, so the file always ends with the last whole piece; the error is
// thrown. Opening creates a missing file; a file this one created stays only once a piece
// is in it. Movable, closes on destruction.
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // Opens for appending, creating the file when missing; throws FileError.
  static AppendFile Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }

  // Appends bytes whole, or, given `wholeEnds` (the offsets in bytes at which its pieces end,
  // ascending), the pieces a write cut short took whole; what follows is cut off again.
  // Kept() then tells how many bytes of them stayed whole (all of them after a write that
  // went); should the cut fail too, the torn rest follows them and the error says so.
  void Append(std::string_view bytes, std::span<const size_t> wholeEnds = {});
  size_t Kept() const { return kept_; }
  // Flushes what was appended to disk (fsync); throws FileError.
  void Sync();
  // Size in bytes now.
  int64_t Size() const;
  // Up to len bytes from offset (fewer at the end); nullopt when the file cannot be read
  // (opened write-only).
  std::optional<std::string> ReadAt(int64_t offset, size_t len) const;
  // Cuts the file to size bytes (under the append lock).
  void Truncate(int64_t size);
  // Closes; a file this one created and never wrote to is removed again. A close that fails
  // after a write throws FileError; the destructor closes without a word.
  void Close();

 private:
  void CloseQuietly() noexcept;

  int fd_ = -1;
  bool created_ = false, wrote_ = false, readable_ = false;
  size_t kept_ = 0;
  std::string path_;
};

// Appends bytes at the end (creating the file when missing), in one write under a lock, as
// AppendFile does: a piece that cannot be written whole is cut off again, and a file created
// for it is not left behind empty.
void AppendToFile(const std::string& path, std::string_view bytes);
// The file a replace by rename must replace: `path` itself, or, when it is a symbolic link,
// the link's final target (followed through every link; a relative link from the link's
// directory). Renaming over that keeps the links links. A loop of links throws FileError 3.
std::string ReplaceTarget(const std::string& path);
// Replaces the file's contents atomically: a temporary file beside the file's final target
// (through any symbolic links) is written and fsynced, renamed over that target, and the
// directory fsynced. Readers see the old file or the new one, complete; links stay links. The
// temporary is named after the target and this process ("NAME.qvlPID-XXXXXX"); one that a
// killed process left behind is removed by the next write of the same file.
void WriteFileAtomic(const std::string& path, std::string_view bytes);
// Removes the temporaries of WriteFileAtomic for `path` that a killed process left behind
// (their process is gone); WriteFileAtomic does it first, a program that may not write the
// file again calls it when it opens the file.
void RemoveStaleTemporaries(const std::string& path);
// Deletes a file: 0, or minus the DOS error number (-2 when it does not exist).
int DeleteFile(const std::string& path);
// Renames `from` to `to` (replacing `to` when it exists; a `to` that is a symbolic link has
// its final target replaced, see ReplaceTarget); throws FileError.
void RenameFile(const std::string& from, const std::string& to);
// Gives `to` the permission bits of `from` (both existing); nothing when either is missing.
void CopyFileMode(const std::string& from, const std::string& to);
// True when an entry of any kind (a directory too) exists under the name, each component
// matched without regard to case; "" names nothing. The one existence check of the suite:
// the door kit's DosFileExists maps a DOS-style name onto a host path and asks this.
bool FileExists(const std::string& path);
// True when the name is an existing regular file (not a directory, device...).
bool IsRegularFile(const std::string& path);
// Creates a directory (mode 0777 less the umask); an existing one is fine. Throws FileError.
void MakeDirectory(const std::string& path);
// Size in bytes of an existing file, nullopt when it does not exist.
std::optional<int64_t> FileSize(const std::string& path);

}  // namespace host
