#include "common/ra_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/pstring.h"
#include "common/strings.h"
#include "host/paths.h"

namespace qvl {
namespace {

constexpr const char* kConfigName = "CONFIG.RA";

std::optional<std::string> FindConfig(const host::Env& env) {
  if (host::IsRegularFile(kConfigName)) return host::ResolveExisting(kConfigName);
  auto path = env.Get("PATH");
  if (!path) return std::nullopt;
  for (const std::string& dir : host::SplitPathList(*path)) {
    std::string name = dir;
    if (name.back() != ':' && name.back() != '\\') name += '\\';
    name += kConfigName;
    auto host = host::DosToHostPath(name, env);
    if (host && host::IsRegularFile(*host)) return host::ResolveExisting(*host);
  }
  return std::nullopt;
}

std::string UserFileName(const std::string& dosDir, const std::string& name) {
  return dosDir + name;  // a prefix: "C:\RA" gives "C:\RAUsers.BBS", as the board does
}

host::RecordFile OpenForAnalyzer(const SystemConfig& cfg, const host::Env& env,
                                 host::OpenMode mode) {
  std::string dos = UserFileName(cfg.UserFileDir1, kUsersFileName);
  auto path = UserFilePath(cfg.UserFileDir1, kUsersFileName, env);
  if (!path) throw host::FileError(host::kFileNotFound, dos);
  return host::RecordFile::Open(*path, kUserRecordSize, mode);
}

}  // namespace

SystemConfig ParseSystemConfig(std::span<const uint8_t> bytes) {
  if (bytes.size() > kConfigReadMax) bytes = bytes.first(kConfigReadMax);
  SystemConfig c;
  c.Found = true;
  c.UserFileDir1 = GetPString(bytes, kUserFileDir1Offset, kConfigPathMax);
  c.UserFileDir1Cut =
      bytes.size() <= kUserFileDir1Offset ||
      bytes.size() <
          kUserFileDir1Offset + 1 + std::min<size_t>(bytes[kUserFileDir1Offset], kConfigPathMax);
  c.UserFileDir2 = GetPString(bytes, kUserFileDir2Offset, kConfigPathMax);
  c.SystemName = GetPString(bytes, kSystemNameOffset, kSystemNameMax);
  return c;
}

SystemConfig ReadSystemConfig(const host::Env& env) {
  auto path = FindConfig(env);
  if (!path) return SystemConfig{};
  std::string data = host::ReadWholeFile(*path, kConfigReadMax);
  SystemConfig c = ParseSystemConfig(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  c.Path = *path;
  return c;
}

// ---- UserFileRecord ----

std::string UserFileRecord::Name() const { return GetPString(raw, kUserNameOffset, kUserNameMax); }
std::string UserFileRecord::Phone1() const { return GetPString(raw, kPhone1Offset, kPhoneMax); }
std::string UserFileRecord::Phone2() const { return GetPString(raw, kPhone2Offset, kPhoneMax); }

std::array<uint8_t, 4> UserFileRecord::UserFlags() const {
  return {raw[kUserFlagsOffset], raw[kUserFlagsOffset + 1], raw[kUserFlagsOffset + 2],
          raw[kUserFlagsOffset + 3]};
}

uint16_t UserFileRecord::SecurityLevel() const { return GetU16(raw, kSecurityOffset); }

bool UserFileRecord::Flag(int number) const {
  if (number < 1 || number > 32) return false;
  return (raw[kUserFlagsOffset + static_cast<size_t>((number - 1) / 8)] >> ((number - 1) % 8)) & 1;
}

void UserFileRecord::SetName(const std::string& name) {
  PutPString(raw, kUserNameOffset, kUserNameMax, name);
}
void UserFileRecord::SetPhone1(const std::string& phone) {
  PutPString(raw, kPhone1Offset, kPhoneMax, phone);
}
void UserFileRecord::SetPhone2(const std::string& phone) {
  PutPString(raw, kPhone2Offset, kPhoneMax, phone);
}
void UserFileRecord::SetUserFlags(const std::array<uint8_t, 4>& flags) {
  for (size_t i = 0; i < 4; ++i) raw[kUserFlagsOffset + i] = flags[i];
}
void UserFileRecord::SetSecurityLevel(uint16_t level) { PutU16(raw, kSecurityOffset, level); }

void UserFileRecord::SetFlag(int number, bool on) {
  if (number < 1 || number > 32) return;
  uint8_t& b = raw[kUserFlagsOffset + static_cast<size_t>((number - 1) / 8)];
  uint8_t mask = static_cast<uint8_t>(1u << ((number - 1) % 8));
  b = static_cast<uint8_t>(on ? (b | mask) : (b & ~mask));
}

UserFileRecord UserRecordFromBytes(std::span<const uint8_t> bytes) {
  UserFileRecord r;
  for (size_t i = 0; i < bytes.size() && i < kUserRecordSize; ++i) r.raw[i] = bytes[i];
  return r;
}

// ---- USERS.BBS operations ----

std::optional<std::string> UserFilePath(const std::string& dosDir, const std::string& name,
                                        const host::Env& env) {
  auto path = host::DosToHostPath(UserFileName(dosDir, name), env);
  if (!path || path->empty()) return std::nullopt;
  auto resolved = host::ResolveExisting(*path);
  return resolved ? resolved : path;
}

std::string BoardFileLocation(const std::string& dosDir, const std::string& name,
                              const host::Env& env) {
  const std::string dos = UserFileName(dosDir, name);
  const auto path = host::DosToHostPath(dos, env);
  if (!path || path->empty()) {
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(dos[0])));
    return dos + " (drive " + drive + ": has no QVL_DRIVE_" + drive + ")";
  }
  const std::string found = host::ResolveExisting(*path).value_or(*path);
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(found, ec);
  return ec ? found : abs.lexically_normal().string();
}

std::string ConfigNotFoundLine() {
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (cwd.empty()) cwd = "the current directory";
  return std::string(kConfigName) + ": not found in " + cwd + " or along PATH";
}

std::string UserFileNotFoundLine(const SystemConfig& cfg, const host::Env& env) {
  const std::string first = BoardFileLocation(cfg.UserFileDir1, kUsersFileName, env);
  const std::string second = BoardFileLocation(cfg.UserFileDir2, kUsersFileName, env);
  return "USERS.BBS: not found at " + first + (second == first ? "" : " or " + second);
}

std::optional<host::RecordFile> OpenUserFile(const SystemConfig& cfg, const host::Env& env) {
  for (const std::string* dir : {&cfg.UserFileDir1, &cfg.UserFileDir2}) {
    auto path = UserFilePath(*dir, kUsersFileName, env);
    if (!path) continue;
    auto f = host::RecordFile::TryOpen(*path, kUserRecordSize, host::OpenMode::ReadOnly);
    if (f) return f;
  }
  return std::nullopt;
}

std::optional<CallerPhones> ReadCallerPhones(host::RecordFile& users, uint16_t recordNo) {
  std::array<uint8_t, kUserRecordSize> buf{};
  try {
    users.Read(recordNo, buf);
  } catch (const host::FileError&) {
    return std::nullopt;
  }
  const UserFileRecord r = UserRecordFromBytes(buf);
  return CallerPhones{r.Phone1(), r.Phone2()};
}

CallerPhones ReadCallerPhones(const SystemConfig& cfg, const host::Env& env, uint16_t recordNo) {
  auto f = OpenUserFile(cfg, env);
  if (!f) return {};
  return ReadCallerPhones(*f, recordNo).value_or(CallerPhones{});
}

namespace {

// The record a name looks up: the first whose Name equals it exactly, else the first equal to
// it without regard to letter case (boards differ in how they store a name's case).
std::optional<int64_t> FirstBearing(std::span<const uint8_t> data, const std::string& name) {
  std::optional<int64_t> anyCase;
  for (size_t off = 0, n = 0; off + kUserRecordSize <= data.size(); off += kUserRecordSize, ++n) {
    const std::string stored =
        GetPString(data.subspan(off, kUserRecordSize), kUserNameOffset, kUserNameMax);
    if (stored == name) return static_cast<int64_t>(n);
    if (!anyCase && SameIgnoringCase(stored, name)) anyCase = static_cast<int64_t>(n);
  }
  return anyCase;
}

}  // namespace

std::optional<int64_t> FindUsersRecord(host::RecordFile& users, const std::string& name) {
  return FirstBearing(users.ReadAllRecords(), name);
}

std::optional<int64_t> FindUsersRecord(const SystemConfig& cfg, const host::Env& env,
                                       const std::string& name) {
  auto f = OpenUserFile(cfg, env);
  if (!f) return std::nullopt;
  return FindUsersRecord(*f, name);
}

std::optional<FoundUser> FindExpiredUser(const SystemConfig& cfg, const host::Env& env,
                                         std::string& name) {
  name = CapitalizeWords(name);
  host::RecordFile f = OpenForAnalyzer(cfg, env, host::OpenMode::ReadOnly);
  std::vector<uint8_t> data = f.ReadAllRecords();
  if (data.empty()) throw host::FileError(host::kReadBeyondEnd, f.Path());
  const auto n = FirstBearing(data, name);
  if (!n) return std::nullopt;
  return FoundUser{*n, UserRecordFromBytes(std::span<const uint8_t>(data).subspan(
                           static_cast<size_t>(*n) * kUserRecordSize, kUserRecordSize))};
}

UserFileRecord SetExpiredSecurity(const SystemConfig& cfg, const host::Env& env,
                                  const FoundUser& user) {
  host::RecordFile f = OpenForAnalyzer(cfg, env, host::OpenMode::ReadWrite);
  // Re-read under the record's lock: whatever another node changed since the search stays.
  host::RecordLock lock = f.LockRecord(user.RecordNo);
  UserFileRecord rec;
  f.Read(user.RecordNo, rec.raw);
  rec.SetSecurityLevel(std::min<uint16_t>(rec.SecurityLevel(), kExpiredLevel));
  f.Write(user.RecordNo, rec.raw);
  return rec;
}

int SetUserFileFlag(const std::string& dir, const std::string& name, int flagNumber, int action,
                    const host::Env& env) {
  std::string dos = dir.empty() ? std::string("users.bbs") : dir + "users.bbs";
  auto path = host::DosToHostPath(dos, env);
  if (!path || path->empty() || !host::FileExists(*path)) return 2;
  host::RecordFile f = host::RecordFile::Open(*path, kUserRecordSize, host::OpenMode::ReadWrite);
  const std::string wanted = UpperString(name);
  const bool all = wanted == "ALL";
  auto matches = [&](std::span<const uint8_t> rec) {
    return all || UpperString(GetPString(rec, kUserNameOffset, kUserNameMax)) == wanted;
  };
  bool matched = false;
  std::vector<uint8_t> data = f.ReadAllRecords();
  std::span<const uint8_t> scan(data);
  for (size_t off = 0, n = 0; off + kUserRecordSize <= data.size(); off += kUserRecordSize, ++n) {
    if (!matches(scan.subspan(off, kUserRecordSize))) continue;
    const auto rn = static_cast<int64_t>(n);
    host::RecordLock lock = f.LockRecord(rn);
    UserFileRecord rec;
    f.Read(rn, rec.raw);
    if (!matches(rec.raw)) continue;  // changed by another node since the scan
    matched = true;
    if (flagNumber >= 1 && flagNumber <= 32) {
      if (action == 1)
        rec.SetFlag(flagNumber, true);
      else if (action == 2)
        rec.SetFlag(flagNumber, false);
    }
    f.Write(rn, rec.raw);
    if (!all) break;
  }
  return matched ? 0 : 1;
}

}  // namespace qvl
