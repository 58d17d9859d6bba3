#include "doorkit/screen_values.h"

#include <span>

#include "common/pstring.h"
#include "doorkit/drop_files.h"
#include "doorkit/kit_text.h"

namespace kit {
namespace {

// Where the values are in EXITINFO.BBS, most inside the caller's USERS.BBS record; the texts
// and words that other letters show are named after their letter.
constexpr int kCallsTotal = 2;  // 32-bit signed
using exitinfo::kUserRecord;
constexpr int kPhone1 = kUserRecord + 78;     // string[12]
constexpr int kPhone2 = kUserRecord + 91;     // string[12]
constexpr int kTextG = kUserRecord + 104;     // string[5]
constexpr int kTextF = kUserRecord + 110;     // string[8]
constexpr int kAttrByte = kUserRecord + 119;  // setting bits
constexpr int kWordL = kUserRecord + 124;
constexpr int kWordM = kUserRecord + 128;
constexpr int kWordN = kUserRecord + 130;
constexpr int kSecurity = kUserRecord + 132;  // the caller's security level (letter O)
constexpr int kWordP = kUserRecord + 134;
constexpr int kWordQ = kUserRecord + 136;
constexpr int kWordS = kUserRecord + 138;
constexpr int kWordR = kUserRecord + 140;
constexpr int kWordT = kUserRecord + 142;
constexpr int kMinutesUsed = exitinfo::kMinutesUsed;    // signed
constexpr int kScreenLength = exitinfo::kScreenLength;  // word
constexpr int kAttr2Byte = kUserRecord + 151;           // more setting bits
constexpr int kSystemWordF = 449;                       // a word after the caller's record
static_assert(kPhone1 == 319 && kTextG == 345 && kAttrByte == 360 && kWordR == 381 &&
              kMinutesUsed == 387 && kScreenLength == 389 && kAttr2Byte == 392);

// Bits of kAttrByte and kAttr2Byte shown as YES/NO.
constexpr int kBitY = 2, kBitZ = 1, kBit0 = 6, kBit1 = 7, kBit2 = 0;

std::span<const uint8_t> Rec(const Kit& k) { return k.State.ExitInfo; }

std::string Word(const Kit& k, int offset) { return std::to_string(qvl::GetU16(Rec(k), offset)); }
std::string Signed(const Kit& k, int offset) { return std::to_string(qvl::GetI16(Rec(k), offset)); }
std::string YesNo(bool on) { return on ? "YES" : "NO"; }
bool Bit(const Kit& k, int offset, int bit) { return (k.State.ExitInfo[offset] >> bit) & 1; }

// A value that is shown only while `CodesEnabled`.
std::string Personal(const Kit& k, const std::string& value) {
  return k.State.CodesEnabled ? value : "N/A";
}

std::string NotKnown(char code) { return std::string("N/A") + code; }

}  // namespace

std::string CtrlFValue(const Kit& k, char code) {
  const auto& s = k.State;
  const auto rec = Rec(k);
  switch (code) {
    case 'A': return ProperName(s.UserName);
    case 'B': return ProperName(s.UserCity);
    case 'C': return "Hidden";
    case 'D': return Personal(k, qvl::GetPString(rec, kPhone1, 12));
    case 'E': return Personal(k, qvl::GetPString(rec, kPhone2, 12));
    case 'F': return Personal(k, qvl::GetPString(rec, kTextF, 8));
    case 'G': return Personal(k, qvl::GetPString(rec, kTextG, 5));
    case 'H': return Personal(k, s.FlagText[0]);
    case 'I': return Personal(k, s.FlagText[1]);
    case 'J': return Personal(k, s.FlagText[2]);
    case 'K': return Personal(k, s.FlagText[3]);
    case 'L': return Personal(k, Word(k, kWordL));
    case 'M': return Personal(k, Word(k, kWordM));
    case 'N': return Personal(k, Word(k, kWordN));
    case 'O': return Personal(k, Word(k, kSecurity));
    case 'P': return Personal(k, Word(k, kWordP));
    case 'Q': return Personal(k, Word(k, kWordQ));
    case 'R': return Personal(k, Word(k, kWordR));
    case 'S': return Personal(k, Word(k, kWordS));
    case 'T': return Personal(k, Word(k, kWordT));
    case 'U': return Personal(k, Signed(k, kMinutesUsed));
    case 'V': return Personal(k, Word(k, kScreenLength));
    case 'W': return ProperName(s.UserFirst);
    case 'X': return YesNo(s.Graphics);
    case 'Y': return Personal(k, YesNo(Bit(k, kAttrByte, kBitY)));
    case 'Z': return Personal(k, YesNo(Bit(k, kAttrByte, kBitZ)));
    case '0': return Personal(k, YesNo(Bit(k, kAttrByte, kBit0)));
    case '1': return Personal(k, YesNo(Bit(k, kAttrByte, kBit1)));
    case '2': return Personal(k, YesNo(Bit(k, kAttr2Byte, kBit2)));
    default: return NotKnown(code);
  }
}

std::string CtrlKValue(const Kit& k, char code) {
  const auto& s = k.State;
  const auto rec = Rec(k);
  switch (code) {
    case 'A': {
      const uint32_t v = qvl::GetU16(rec, kCallsTotal) |
                         (static_cast<uint32_t>(qvl::GetU16(rec, kCallsTotal + 2)) << 16);
      return Personal(k, std::to_string(static_cast<int32_t>(v)));
    }
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'G':
    case 'H':
    case 'K':
    case 'Q': return "N/A";
    case 'F': return Personal(k, Word(k, kSystemWordF));
    case 'I': return TimeText(k.Clock.Now());
    case 'J': return DateText(k.Clock.Now());
    case 'L':
    case 'N':
    case 'P': return "0";
    case 'M': return Personal(k, Signed(k, kMinutesUsed));
    case 'O': return std::to_string(s.TimeLeft);
    case 'R': {
      const size_t blank = s.BaudText.find(' ');
      return blank == std::string::npos ? std::string() : s.BaudText.substr(0, blank);
    }
    case 'S': return Personal(k, Word(k, kWordS));
    case 'T': return Personal(k, Word(k, kWordT));
    case 'U': return Personal(k, Signed(k, kMinutesUsed));
    case 'V': return Personal(k, Word(k, kScreenLength));
    case 'W': return s.UserFirst;
    case 'X':
    case 'Y':
    case 'Z':
    case '0':
    case '1':
    case '2': return CtrlFValue(k, code);
    default: return NotKnown(code);
  }
}

}  // namespace kit
