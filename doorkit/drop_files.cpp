#include "doorkit/drop_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/exit.h"
#include "common/pstring.h"
#include "doorkit/drop_choice.h"
#include "doorkit/drop_text.h"
#include "doorkit/kit_text.h"
#include "host/files.h"
#include "host/paths.h"

namespace kit {

namespace {

constexpr size_t kDorinfoCap = 1u << 20;  // bytes of DORINFO read at most

std::string Cut(std::string_view s, size_t max) { return std::string(s.substr(0, max)); }

// Host path of an existing file, or the end of the program with `code`.
std::string ExistingOrHalt(const Kit& k, std::string_view path, int code) {
  if (!DosFileExists(k, path)) qvl::Halt(code);
  auto found = ExistingKitPath(k.Env, path);
  if (!found) qvl::Halt(code);
  return *found;
}

std::vector<uint8_t> ReadRecord0(const std::string& hostPath, size_t size, host::OpenMode mode) {
  host::RecordFile f = host::RecordFile::Open(hostPath, size, mode);
  return f.Read(0);
}

std::string Bytes(const std::vector<uint8_t>& rec) {
  return std::string(reinterpret_cast<const char*>(rec.data()), rec.size());
}

// Offsets 0..452 are laid out alike in both forms.
constexpr size_t kCommonPart = 453;

void Redraw(Kit& k) {
  if (k.State.StatusBarOn && k.Hooks.DrawStatusBar) k.Hooks.DrawStatusBar(k);
}

std::string NameWithLast(const std::string& first, const std::string& last) {
  return Cut(last.empty() ? first : first + " " + last, 35);
}

}  // namespace

std::array<std::string, kDorinfoLines> ReadDorinfo(const std::string& hostPath) {
  std::array<std::string, kDorinfoLines> lines;
  std::vector<std::string> read =
      DropLines(host::ReadWholeFile(hostPath, kDorinfoCap), lines.size());
  std::move(read.begin(), read.end(), lines.begin());
  return lines;
}

bool DosFileExists(const Kit& k, std::string_view path) {
  const auto hostPath = host::DosToHostPath(path.substr(0, 79), k.Env);
  return hostPath && host::FileExists(*hostPath);
}

uint32_t FileSizeOf(const Kit& k, std::string_view path) {
  const auto found = ExistingKitPath(k.Env, path);
  if (!found || !host::IsRegularFile(*found)) return 0;
  const auto size = host::FileSize(*found);
  return size ? static_cast<uint32_t>(*size) : 0;
}

std::string CheckDir(const Kit& k, std::string_view dir) {
  std::string d(dir);
  if (!d.empty() && d.back() == '\\') d.pop_back();
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec || cwd.empty()) qvl::Halt(6);
  const auto found =
      ExistingKitPath(k.Env, d.empty() ? std::string_view("\\") : std::string_view(d));
  if (!found || !std::filesystem::is_directory(*found, ec)) qvl::Halt(6);
  std::filesystem::directory_iterator probe(*found, ec);  // can it be read and entered?
  if (ec) qvl::Halt(6);
  return d + "\\";
}

void InitDoor(Kit& k, char nodeChar, std::string_view dropPath, int node) {
  KitState& s = k.State;
  s.Drop = DropKind::kDorinfo;
  s.NodeChar = nodeChar;
  if (node == 0) node = NodeOfChar(nodeChar);
  if (node != 0) s.Node = node;
  std::string dorName = std::string("dorinfo") + nodeChar + ".def";
  std::string exitName = "exitinfo.bbs";
  s.DropPath.clear();
  if (!dropPath.empty()) {
    const std::string dir = CheckDir(k, dropPath);
    s.DropPath = Cut(dir, 255);
    dorName = dir + dorName;
    exitName = dir + exitName;
  }
  s.ExitInfoPath = Cut(exitName, 255);

  const std::string dorHost = ExistingOrHalt(k, dorName, 5);
  const auto lines = ReadDorinfo(dorHost);

  const std::string exitHost = ExistingOrHalt(k, exitName, 4);
  host::RemoveStaleTemporaries(exitHost);  // a killed run's half-made conversion
  if (FileSizeOf(k, exitName) == kQuickExitInfoSize) {
    ConvertToRa(k, s.ExitInfoPath);  // renamed over the same host path
    s.QuickFormat = true;
  }
  const auto rec = ReadRecord0(exitHost, kExitInfoSize, host::OpenMode::ReadOnly);
  std::copy(rec.begin(), rec.end(), s.ExitInfo.begin());
  for (size_t i = 0; i < 4; ++i) s.FlagText[i] = FlagBitsText(s.ExitInfo[exitinfo::kFlags + i]);
  const uint16_t screenLength = qvl::GetU16(s.ExitInfo, exitinfo::kScreenLength);
  if (screenLength > 0 && (screenLength & 0xFF) != 0)
    s.PageLength = static_cast<uint8_t>(screenLength & 0xFF);

  s.BbsName = Cut(lines[0], 255);
  s.SysopFirst = Cut(lines[1], 35);
  s.SysopLast = Cut(lines[2], 35);
  s.SysopName = NameWithLast(s.SysopFirst, s.SysopLast);
  const std::string& port = lines[3];
  if (port == "COM0") {
    s.LocalMode = true;
  } else if (port.size() == 4 && port.starts_with("COM") && port[3] >= '1' && port[3] <= '4') {
    s.LocalMode = false;
    s.ComPort = static_cast<uint8_t>(port[3] - '1');
  }
  s.BaudText = Cut(lines[4], 35);
  s.UserFirst = Cut(lines[6], 35);
  s.UserLast = Cut(lines[7], 35);
  s.UserName = NameWithLast(s.UserFirst, s.UserLast);
  s.UserCity = Cut(lines[8], 255);
  s.Graphics = lines[9] == "1";
  s.Security = DropSecurity(lines[10]);
  s.TimeLeft = DropMinutes(lines[11]);

  if (k.Hooks.ShowCallerInfo) k.Hooks.ShowCallerInfo(k);
  Redraw(k);
}

void ConvertToRa(Kit& k, std::string_view path) {
  ConsoleLine(k, "\xFE Converting EXITINFO.BBS to RA 0.03 format");
  const std::string hostPath = ExistingOrHalt(k, path, 4);
  const auto old = ReadRecord0(hostPath, kQuickExitInfoSize, host::OpenMode::ReadOnly);

  std::vector<uint8_t> rec(kExitInfoSize, 0);
  std::copy_n(old.begin(), kCommonPart, rec.begin());
  qvl::PutPString(rec, exitinfo::kRaTime, 5, TimeText(k.Clock.Now()).substr(0, 5));
  rec[exitinfo::kRaLast] = old[exitinfo::kQuickByte453];
  k.State.MenuName = qvl::GetPString(old, exitinfo::kQuickMenu, 8);

  host::WriteFileAtomic(hostPath, Bytes(rec));
}

void ConvertToQuick(Kit& k, std::string_view path) {
  ConsoleLine(k, "\xFE Converting EXITINFO.BBS to QuickBBS 2.64 format", k.Exiting);
  const std::string hostPath = ExistingOrHalt(k, path, 4);
  const auto old = ReadRecord0(hostPath, kExitInfoSize, host::OpenMode::ReadOnly);

  std::vector<uint8_t> rec(kQuickExitInfoSize, 0);
  std::copy_n(old.begin(), kCommonPart, rec.begin());
  rec[exitinfo::kQuickByte453] = old[exitinfo::kRaLast];
  rec[exitinfo::kQuickOne] = 1;  // the twenty strings at 455 stay empty (all zero)
  qvl::PutPString(rec, exitinfo::kQuickMenu, 8, k.State.MenuName);

  host::WriteFileAtomic(hostPath, Bytes(rec));
}

void SetUserFlag(Kit& k, int flagNumber, int action) {
  if (flagNumber < 1 || flagNumber > 32) return;   // no such flag: the record stays as it is
  if (k.State.Drop != DropKind::kDorinfo) return;  // no EXITINFO.BBS: no flags to change
  const std::string hostPath = ExistingOrHalt(k, k.State.DropPath + "exitinfo.bbs", 4);
  host::RecordFile f = host::RecordFile::Open(hostPath, kExitInfoSize);
  auto lock = f.LockRecord(0);
  std::vector<uint8_t> rec = f.Read(0);
  uint8_t& flags = rec[exitinfo::kFlags + static_cast<size_t>((flagNumber - 1) / 8)];
  const auto mask = static_cast<uint8_t>(1u << ((flagNumber - 1) % 8));
  const bool set = (flags & mask) != 0;
  if ((!set && action == 1) || (set && action == 2)) flags ^= mask;
  f.Write(0, rec);
  lock.Release();
  f.Close();
  Redraw(k);
}

void AdjustTime(Kit& k, int16_t minutes) {
  KitState& s = k.State;
  if (s.Drop != DropKind::kDorinfo) {  // the board's own file is left as it wrote it
    s.TimeLeft = static_cast<int16_t>(s.TimeLeft + minutes);
    Redraw(k);
    return;
  }
  const std::string exitHost = ExistingOrHalt(k, s.DropPath + "exitinfo.bbs", 4);
  int16_t limit = 0;
  {
    host::RecordFile f = host::RecordFile::Open(exitHost, kExitInfoSize);
    auto lock = f.LockRecord(0);
    std::vector<uint8_t> rec = f.Read(0);
    qvl::PutI16(rec, exitinfo::kMinutesUsed,
                static_cast<int16_t>(qvl::GetI16(rec, exitinfo::kMinutesUsed) - minutes));
    limit = static_cast<int16_t>(qvl::GetU16(rec, exitinfo::kTimeLimit) + minutes);
    qvl::PutI16(rec, exitinfo::kTimeLimit, limit);
    f.Write(0, rec);
  }
  s.TimeLeft = static_cast<int16_t>(s.TimeLeft + minutes);

  const std::string dorName = s.DropPath + "dorinfo" + s.NodeChar + ".def";
  const std::string dorHost = ExistingOrHalt(k, dorName, 5);
  auto lines = ReadDorinfo(dorHost);
  lines[11] = limit > 0 ? std::to_string(limit) : "0";
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  host::WriteFileAtomic(dorHost, text);
  Redraw(k);
}

}  // namespace kit
