// UserData.Dat: the subscription file shared by the door, the editor and the analyzer.
// A flat sequence of 60-byte records, no header. Appends and in-place rewrites take record
// locks, so nodes working at the same time never overwrite each other's records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/files.h"

namespace qvl {

constexpr size_t kSubscriptionRecordSize = 60;
constexpr size_t kSubscriberNameMax = 35;
constexpr size_t kDateTextMax = 8;
constexpr const char* kSubscriptionFileName = "UserData.Dat";
// Record numbers are 16-bit signed in every program: records past this count are not reached.
constexpr int64_t kMaxSubscriptionRecords = 32767;

struct SubscriptionRecord {
  std::string SubscriberName;     // up to 35 characters; "DELETED" marks it for removal
  uint16_t UsersRecordNo = 0;     // 0-based USERS.BBS record number
  uint16_t SignupSecurity = 0;    // security level when the record was made
  std::string SubscriptionStart;  // MM/DD/YY (stored texts may use '-')
  std::string SubscriptionEnd;    // MM/DD/YY
  int16_t SubscriptionDays = 0;
  bool operator==(const SubscriptionRecord&) const = default;
};

using SubscriptionBytes = std::array<uint8_t, kSubscriptionRecordSize>;

// Texts longer than their field are cut; unused field bytes are zero.
SubscriptionBytes EncodeSubscription(const SubscriptionRecord& rec);
// Decodes up to 60 bytes; length bytes above a field's maximum are cut to it, missing
// bytes read as zero.
SubscriptionRecord DecodeSubscription(std::span<const uint8_t> bytes);

// Path of UserData.Dat in `dir`: the spelling of an existing file matched without regard to
// case, else dir + "/UserData.Dat" ("UserData.Dat" alone for dir ".").
std::string SubscriptionFilePath(const std::string& dir = ".");

// UserData.Dat opened as records of 60 bytes.
class SubscriptionFile {
 public:
  // Opens the existing file; throws host::FileError (2 when it does not exist).
  static SubscriptionFile Open(host::OpenMode mode = host::OpenMode::ReadWrite,
                               const std::string& dir = ".");
  // nullopt when the file cannot be opened; `error` gets the DOS number.
  static std::optional<SubscriptionFile> TryOpen(host::OpenMode mode = host::OpenMode::ReadWrite,
                                                 const std::string& dir = ".",
                                                 int* error = nullptr);
  // Opens read/write, creating an empty file when none exists (never truncates).
  static SubscriptionFile OpenOrCreate(const std::string& dir = ".");

  int64_t Count() const { return file_.Count(); }
  // Record n; throws 100 when it is not wholly in the file.
  SubscriptionRecord Read(int64_t n);
  // Every record from 0 to the last, in file order.
  std::vector<SubscriptionRecord> ReadAll();
  // Writes at record number = current count, count and write under one lock; returns n. A
  // record not written whole is cut off again; with `flush` it is on disk before this returns
  // (host::RecordFile::Append).
  int64_t Append(const SubscriptionRecord& rec, bool flush = false);
  // Writes record n in place under its record lock.
  void Rewrite(int64_t n, const SubscriptionRecord& rec);

  // Sequential reading (the editor's browse).
  void Seek(int64_t n) { file_.Seek(n); }
  int64_t Pos() const { return file_.Pos(); }
  bool Eof() const { return file_.Eof(); }
  std::optional<SubscriptionRecord> ReadNext();

  host::RecordFile& File() { return file_; }
  const std::string& Path() const { return file_.Path(); }
  void Close() { file_.Close(); }

 private:
  explicit SubscriptionFile(host::RecordFile f) : file_(std::move(f)) {}
  host::RecordFile file_;
};

// Every record of UserData.Dat in `dir`; a missing file is empty (the door's duplicate check).
std::vector<SubscriptionRecord> ReadAllSubscriptions(const std::string& dir = ".");
// Appends a record, creating the file when needed; returns its record number.
int64_t StoreSubscription(const SubscriptionRecord& rec, const std::string& dir = ".");

}  // namespace qvl
