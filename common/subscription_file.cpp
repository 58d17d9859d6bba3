#include "common/subscription_file.h"

#include "common/pstring.h"
#include "host/paths.h"

namespace qvl {
namespace {

constexpr size_t kNameOffset = 0;
constexpr size_t kUsersRecordNoOffset = 36;
constexpr size_t kSignupSecurityOffset = 38;
constexpr size_t kStartOffset = 40;
constexpr size_t kEndOffset = 49;
constexpr size_t kDaysOffset = 58;

}  // namespace

SubscriptionBytes EncodeSubscription(const SubscriptionRecord& rec) {
  SubscriptionBytes b{};
  PutPString(b, kNameOffset, kSubscriberNameMax, rec.SubscriberName);
  PutU16(b, kUsersRecordNoOffset, rec.UsersRecordNo);
  PutU16(b, kSignupSecurityOffset, rec.SignupSecurity);
  PutPString(b, kStartOffset, kDateTextMax, rec.SubscriptionStart);
  PutPString(b, kEndOffset, kDateTextMax, rec.SubscriptionEnd);
  PutI16(b, kDaysOffset, rec.SubscriptionDays);
  return b;
}

SubscriptionRecord DecodeSubscription(std::span<const uint8_t> bytes) {
  if (bytes.size() > kSubscriptionRecordSize) bytes = bytes.first(kSubscriptionRecordSize);
  // GetPString keeps each text inside its own field, whatever its length byte says.
  SubscriptionRecord r;
  r.SubscriberName = GetPString(bytes, kNameOffset, kSubscriberNameMax);
  r.UsersRecordNo = GetU16(bytes, kUsersRecordNoOffset);
  r.SignupSecurity = GetU16(bytes, kSignupSecurityOffset);
  r.SubscriptionStart = GetPString(bytes, kStartOffset, kDateTextMax);
  r.SubscriptionEnd = GetPString(bytes, kEndOffset, kDateTextMax);
  r.SubscriptionDays = GetI16(bytes, kDaysOffset);
  return r;
}

std::string SubscriptionFilePath(const std::string& dir) {
  std::string given = (dir.empty() || dir == ".")
                          ? std::string(kSubscriptionFileName)
                          : (dir.back() == '/' ? dir : dir + "/") + kSubscriptionFileName;
  auto r = host::ResolveForCreate(given);
  return r ? *r : given;
}

SubscriptionFile SubscriptionFile::Open(host::OpenMode mode, const std::string& dir) {
  return SubscriptionFile(
      host::RecordFile::Open(SubscriptionFilePath(dir), kSubscriptionRecordSize, mode));
}

std::optional<SubscriptionFile> SubscriptionFile::TryOpen(host::OpenMode mode,
                                                          const std::string& dir, int* error) {
  auto f =
      host::RecordFile::TryOpen(SubscriptionFilePath(dir), kSubscriptionRecordSize, mode, error);
  if (!f) return std::nullopt;
  return SubscriptionFile(std::move(*f));
}

SubscriptionFile SubscriptionFile::OpenOrCreate(const std::string& dir) {
  return SubscriptionFile(
      host::RecordFile::OpenOrCreate(SubscriptionFilePath(dir), kSubscriptionRecordSize));
}

SubscriptionRecord SubscriptionFile::Read(int64_t n) {
  SubscriptionBytes b;
  file_.Read(n, b);
  return DecodeSubscription(b);
}

std::vector<SubscriptionRecord> SubscriptionFile::ReadAll() {
  // One read of the whole file rather than one call per record.
  std::vector<SubscriptionRecord> out;
  auto data = file_.ReadAllRecords();
  size_t count = data.size() / kSubscriptionRecordSize;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i)
    out.push_back(DecodeSubscription(std::span<const uint8_t>(data).subspan(
        i * kSubscriptionRecordSize, kSubscriptionRecordSize)));
  return out;
}

int64_t SubscriptionFile::Append(const SubscriptionRecord& rec, bool flush) {
  return file_.Append(EncodeSubscription(rec), flush);
}

void SubscriptionFile::Rewrite(int64_t n, const SubscriptionRecord& rec) {
  file_.Write(n, EncodeSubscription(rec));
}

std::optional<SubscriptionRecord> SubscriptionFile::ReadNext() {
  SubscriptionBytes b;
  if (!file_.ReadNext(b)) return std::nullopt;
  return DecodeSubscription(b);
}

std::vector<SubscriptionRecord> ReadAllSubscriptions(const std::string& dir) {
  auto f = SubscriptionFile::TryOpen(host::OpenMode::ReadOnly, dir);
  if (!f) return {};
  return f->ReadAll();
}

int64_t StoreSubscription(const SubscriptionRecord& rec, const std::string& dir) {
  auto f = SubscriptionFile::OpenOrCreate(dir);
  int64_t n = f.Append(rec);
  f.Close();
  return n;
}

}  // namespace qvl
