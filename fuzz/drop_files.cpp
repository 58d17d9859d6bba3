// DORINFO1.DEF and EXITINFO.BBS as a board could leave them: any text, any record bytes,
// in either form or of any length. Whatever InitDoor accepts lands in bounded fields; the
// time change and the flag change touch only their own bytes and lines; the 476-byte
// record goes to the other form and back without losing a byte it keeps.
//
// Input: form (0: 476 bytes, 1: 644, 2: as long as given, 3: no EXITINFO), minutes (16-bit
// little-endian), flag number, flag action, DORINFO length (16-bit), the DORINFO text,
// then the EXITINFO bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/exit.h"
#include "common/pstring.h"
#include "doorkit/drop_files.h"
#include "fuzz/kit_rig.h"
#include "host/errors.h"

namespace {

using fuzzrig::Check;

using Record = std::vector<uint8_t>;
namespace ei = kit::exitinfo;

Record ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Record(std::istreambuf_iterator<char>(in), {});
}

// The record (a longer file keeps what follows it).
Record Head(const std::string& path) {
  Record rec = ReadBytes(path);
  Check(rec.size() >= kit::kExitInfoSize);
  rec.resize(kit::kExitInfoSize);
  return rec;
}

bool SameExcept(const Record& a, const Record& b, std::initializer_list<size_t> skip) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && std::find(skip.begin(), skip.end(), i) == skip.end()) return false;
  }
  return true;
}

// Everything after a successful InitDoor; a FileError or an ending may stop it anywhere.
void AfterStart(kit::Kit& k, const std::string& exitPath, const std::string& dorPath,
                int16_t minutes, int flag, int action) {
  const auto& s = k.State;
  for (const std::string* f : {&s.SysopFirst, &s.SysopLast, &s.SysopName, &s.UserFirst, &s.UserLast,
                               &s.UserName, &s.BaudText})
    Check(f->size() <= 35);
  Check(s.BbsName.size() <= 255 && s.UserCity.size() <= 255 && s.MenuName.size() <= 8);
  for (const std::string& f : s.FlagText) Check(f.size() == 8);
  Check(s.PageLength >= 1);
  Check(s.ComPort <= 3);

  // The time change: minutes used and the limit in the record, line 12 of DORINFO.
  const Record rec = Head(exitPath);
  const auto lines = kit::ReadDorinfo(dorPath);
  const int16_t timeLeft = s.TimeLeft;
  kit::AdjustTime(k, minutes);
  const Record timed = Head(exitPath);
  Check(SameExcept(rec, timed,
                   {ei::kMinutesUsed, ei::kMinutesUsed + 1, ei::kTimeLimit, ei::kTimeLimit + 1}));
  Check(qvl::GetI16(timed, ei::kMinutesUsed) ==
        static_cast<int16_t>(qvl::GetI16(rec, ei::kMinutesUsed) - minutes));
  const auto limit = static_cast<int16_t>(qvl::GetU16(rec, ei::kTimeLimit) + minutes);
  Check(qvl::GetI16(timed, ei::kTimeLimit) == limit);
  Check(s.TimeLeft == static_cast<int16_t>(timeLeft + minutes));
  const auto relines = kit::ReadDorinfo(dorPath);
  for (int i = 0; i + 1 < kit::kDorinfoLines; ++i) Check(relines[i] == lines[i]);
  Check(relines[11] == (limit > 0 ? std::to_string(limit) : "0"));

  // The flag change: one bit at most.
  kit::SetUserFlag(k, flag, action);
  const Record flagged = Head(exitPath);
  if (flag >= 1 && flag <= 32) {
    const size_t at = ei::kFlags + static_cast<size_t>((flag - 1) / 8);
    const auto mask = static_cast<uint8_t>(1u << ((flag - 1) % 8));
    Check(SameExcept(timed, flagged, {at}));
    if (action == 1) Check((flagged[at] & mask) != 0);
    if (action == 2) Check((flagged[at] & mask) == 0);
    Check(((timed[at] ^ flagged[at]) & ~mask) == 0);
  } else {
    Check(flagged == timed);
  }

  // To the other form and back.
  const std::string menu = s.MenuName;
  kit::ConvertToQuick(k, s.ExitInfoPath);
  const Record quick = ReadBytes(exitPath);
  Check(quick.size() == kit::kQuickExitInfoSize);
  Check(std::equal(flagged.begin(), flagged.begin() + ei::kRaTime, quick.begin()));
  Check(quick[ei::kQuickByte453] == flagged[ei::kRaLast] && quick[ei::kQuickOne] == 1);
  Check(qvl::GetPString(quick, ei::kQuickMenu, 8) == menu);
  kit::ConvertToRa(k, s.ExitInfoPath);
  const Record back = ReadBytes(exitPath);
  Check(back.size() == kit::kExitInfoSize);
  Check(std::equal(flagged.begin(), flagged.begin() + ei::kRaTime, back.begin()));
  Check(back[ei::kRaLast] == flagged[ei::kRaLast] && s.MenuName == menu);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const int form = data[0] % 4;
  const auto minutes = static_cast<int16_t>(data[1] | (data[2] << 8));
  const int flag = data[3] % 40;
  const int action = data[4] % 4;
  const size_t dorLength = std::min<size_t>(data[5] | (data[6] << 8), size - 7);
  const std::string dorinfo(reinterpret_cast<const char*>(data + 7), dorLength);
  Record exitinfo(data + 7 + dorLength, data + size);
  if (form == 0) exitinfo.resize(kit::kExitInfoSize);
  if (form == 1) exitinfo.resize(kit::kQuickExitInfoSize);

  const std::string& dir = fuzzrig::EmptyScratchDir();
  const std::string dorPath = dir + "/DORINFO1.DEF", exitPath = dir + "/EXITINFO.BBS";
  fuzzrig::WriteFile(dorPath, dorinfo);
  if (form != 3) fuzzrig::WriteFile(exitPath, std::string(exitinfo.begin(), exitinfo.end()));

  fuzzrig::Rig rig("");
  kit::Kit& k = rig.k;
  try {
    kit::InitDoor(k, '1', dir);
  } catch (const qvl::ProgramExit& e) {
    Check(form == 3 && e.code == 4);
    return 0;
  } catch (const host::FileError&) {
    Check(form == 2 && exitinfo.size() < kit::kExitInfoSize);
    return 0;
  }
  Check(form != 3);
  Check(k.State.QuickFormat == (exitinfo.size() == kit::kQuickExitInfoSize));
  Check(exitinfo.size() >= kit::kExitInfoSize);
  Check(std::equal(exitinfo.begin(), exitinfo.begin() + ei::kRaTime, k.State.ExitInfo.begin()));
  try {
    AfterStart(k, exitPath, dorPath, minutes, flag, action);
  } catch (const qvl::ProgramExit&) {
    __builtin_trap();  // both files are there: nothing should end the program
  }
  return 0;
}
