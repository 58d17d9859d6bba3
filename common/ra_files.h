// The board's own files: CONFIG.RA (read only: where the user file is, the board's name)
// and USERS.BBS (158-byte user records). Directories from CONFIG.RA are DOS paths used as
// plain prefixes ("C:\RA\" + "Users.BBS") and reach the host through host/paths.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/env.h"
#include "host/files.h"

namespace qvl {

// CONFIG.RA fields (offset of the length byte); at most the first 3192 bytes are read.
constexpr size_t kConfigReadMax = 3192;
constexpr size_t kUserFileDir1Offset = 995;
constexpr size_t kUserFileDir2Offset = 1056;
constexpr size_t kSystemNameOffset = 1374;
constexpr size_t kConfigPathMax = 60;   // UserFileDir1 and UserFileDir2
constexpr size_t kSystemNameMax = 255;  // no width of its own: bounded by its length byte

struct SystemConfig {
  bool Found = false;  // CONFIG.RA was found and read
  std::string Path;    // host path it was read from
  std::string UserFileDir1;
  std::string UserFileDir2;
  std::string SystemName;
  bool UserFileDir1Cut = false;  // the file ends before UserFileDir1 does
};

// Finds CONFIG.RA in the current directory, then along PATH (entries as host::SplitPathList
// gives them; "\" joins a directory and the name unless it ends in ':' or '\'; a directory
// of that name does not count) and reads its fields. A field the file is too short for takes
// only the bytes that are there. Not found: Found is false and every field empty. A file
// that is found but cannot be read throws host::FileError.
SystemConfig ReadSystemConfig(const host::Env& env);
// Decodes the fields from CONFIG.RA's bytes (any length).
SystemConfig ParseSystemConfig(std::span<const uint8_t> bytes);

// A USERS.BBS record: the 158 bytes as read, with accessors for the fields the suite uses.
// Every other byte is written back as it was read.
constexpr size_t kUserRecordSize = 158;
constexpr size_t kUserNameOffset = 0;     // string[35]
constexpr size_t kPhone1Offset = 78;      // string[12]
constexpr size_t kPhone2Offset = 91;      // string[12]
constexpr size_t kUserFlagsOffset = 120;  // 4 bytes, flags A1..D8
constexpr size_t kSecurityOffset = 132;   // 16-bit
constexpr size_t kPhoneMax = 12;
constexpr size_t kUserNameMax = 35;
constexpr const char* kUsersFileName = "Users.BBS";

struct UserFileRecord {
  std::array<uint8_t, kUserRecordSize> raw{};

  std::string Name() const;
  std::string Phone1() const;
  std::string Phone2() const;
  std::array<uint8_t, 4> UserFlags() const;
  uint16_t SecurityLevel() const;
  // Flag 1..32 (A1..D8); outside that range reads false and changes nothing.
  bool Flag(int number) const;

  void SetName(const std::string& name);
  void SetPhone1(const std::string& phone);
  void SetPhone2(const std::string& phone);
  void SetUserFlags(const std::array<uint8_t, 4>& flags);
  void SetSecurityLevel(uint16_t level);
  void SetFlag(int number, bool on);
};

UserFileRecord UserRecordFromBytes(std::span<const uint8_t> bytes);  // shorter: zero-filled

// Host path of a DOS directory prefix + file name (plain concatenation, as the board's
// paths are prefixes), resolved case-insensitively; nullopt when the drive is unmapped.
std::optional<std::string> UserFilePath(const std::string& dosDir, const std::string& name,
                                        const host::Env& env);

// Where a board file is looked for, for a message: the absolute host path of a DOS directory
// prefix + name ("/srv/bbs/RA/Users.BBS"), or the DOS name and why it reaches nothing
// ("C:\RA\Users.BBS (drive C: has no QVL_DRIVE_C)").
std::string BoardFileLocation(const std::string& dosDir, const std::string& name,
                              const host::Env& env);
// "CONFIG.RA: not found in /cwd or along PATH"
std::string ConfigNotFoundLine();
// "USERS.BBS: not found at LOCATION1 or LOCATION2" (one location when both directories give
// the same), for the door and the editor, which try both directories.
std::string UserFileNotFoundLine(const SystemConfig& cfg, const host::Env& env);

// Door and editor: opens UserFileDir1 + "Users.BBS" read-only, else UserFileDir2 +
// "Users.BBS"; nullopt when neither opens.
std::optional<host::RecordFile> OpenUserFile(const SystemConfig& cfg, const host::Env& env);

struct CallerPhones {
  std::string Phone1;
  std::string Phone2;
};
// Door: Phone1 and Phone2 of record `recordNo`; both empty when the file or the record
// cannot be read.
CallerPhones ReadCallerPhones(const SystemConfig& cfg, const host::Env& env, uint16_t recordNo);
// The same in an open USERS.BBS; nullopt when it holds no record `recordNo` whole.
std::optional<CallerPhones> ReadCallerPhones(host::RecordFile& users, uint16_t recordNo);

// Editor: number of the first record whose Name equals `name` exactly, else of the first
// whose Name equals it without regard to letter case; nullopt too when USERS.BBS cannot be
// opened. A file that cannot be read throws host::FileError (it is no answer on the name).
std::optional<int64_t> FindUsersRecord(const SystemConfig& cfg, const host::Env& env,
                                       const std::string& name);
// The same in an open USERS.BBS.
std::optional<int64_t> FindUsersRecord(host::RecordFile& users, const std::string& name);

struct FoundUser {
  int64_t RecordNo = 0;
  UserFileRecord Record;
};
// Analyzer: capitalises `name` in place (CapitalizeWords) and finds the first record of
// UserFileDir1 + "Users.BBS" whose Name equals it exactly, else the first whose Name equals
// it without regard to letter case. Throws host::FileError when the
// file is missing (2), cannot be read, or holds no record (100).
std::optional<FoundUser> FindExpiredUser(const SystemConfig& cfg, const host::Env& env,
                                         std::string& name);
// The security level an ended subscription leaves at most.
constexpr uint16_t kExpiredLevel = 10;
// Analyzer: lowers SecurityLevel of the found record to 10 (a level already below stays:
// expiry never raises a level). The record is re-read under its
// lock right before the write and only SecurityLevel changes, so a change another node
// made since the search survives. Returns the record as written. Throws host::FileError.
UserFileRecord SetExpiredSecurity(const SystemConfig& cfg, const host::Env& env,
                                  const FoundUser& user);

// Sets (action 1) or clears (action 2) flag `flagNumber` (1..32) in the first record whose
// Name matches `name` in upper case, or in every record for the name ALL. The file is
// dir + "users.bbs" (a DOS prefix). Result 0 matched, 1 no match, 2 no user file; every
// matched record is rewritten whole under its record lock. Other failures throw
// host::FileError. A flag number outside 1..32 changes no bit.
int SetUserFileFlag(const std::string& dir, const std::string& name, int flagNumber, int action,
                    const host::Env& env);

}  // namespace qvl
