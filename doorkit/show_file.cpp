#include "doorkit/show_file.h"

#include <optional>

#include "common/exit.h"
#include "common/pstring.h"
#include "common/screen.h"
#include "doorkit/drop_files.h"
#include "doorkit/fossil.h"
#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/output_stage.h"
#include "doorkit/status_bar.h"
#include "host/files.h"
#include "host/paths.h"

namespace kit {
namespace {

constexpr uint8_t kCr = 13, kLf = 10, kEsc = 27;
constexpr uint8_t kCtrlA = 1, kCtrlF = 6, kCtrlK = 11;
constexpr size_t kPieceMax = 80;
constexpr int kExitNoExitInfo = 4;

// EXITINFO offsets the codes show.
constexpr int kCallsCount = 2;
constexpr int kPhone1 = 319, kPhone2 = 332, kPostCode = 345, kPassDate = 351;
constexpr int kAttrByte = 360, kAttr2Byte = 392;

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

// The host file for a DOS-style name, when it exists.
std::optional<std::string> HostFile(const Kit& k, const std::string& dosName) {
  const auto mapped = host::DosToHostPath(dosName, k.Env);
  if (!mapped) return std::nullopt;
  return host::ResolveExisting(*mapped);
}

// The host file for a DOS-style name when FileExists says it exists: one look-up for the
// names FileExists takes whole, two for longer ones (it looks at their first 79 only).
std::optional<std::string> ExistingFile(const Kit& k, const std::string& dosName) {
  if (dosName.size() >= 80 && !FileExists(k, dosName)) return std::nullopt;
  return HostFile(k, dosName);
}

void RefreshExitInfo(Kit& k) {
  const std::string name = k.State.DropPath + "exitinfo.bbs";
  const auto path = ExistingFile(k, name);
  if (!path) qvl::Halt(kExitNoExitInfo);
  auto file = host::RecordFile::Open(*path, kExitInfoSize, host::OpenMode::ReadOnly);
  file.Read(0, k.State.ExitInfo);
}

// Sends a display's pieces to both sides. Bytes for the caller and for the local console
// are collected and handed over in blocks; after each block the abort watch looks for a
// key, so an abort key stops the display within one block.
class Display {
 public:
  explicit Display(Kit& k) : k_(k), lastPresent_(k.Clock.Ms()) {}

  // Writes a piece; true when an abort key stopped the display.
  bool Write(std::string_view piece) {
    const auto& s = k_.State;
    if (!s.LocalMode) pending_.append(piece);
    if (s.LocalEcho) local_.append(piece);
    sinceWatch_ += piece.size();
    return sinceWatch_ >= kBlock && Watch();
  }

  // Hands the collected bytes to the line and the local console (before any other output,
  // so the order holds).
  void Push() {
    if (!pending_.empty()) {
      SendText(k_, pending_);
      pending_.clear();
    }
    if (!local_.empty()) {
      Mirror(local_);
      local_.clear();
    }
  }

  // Abort watch now: at each block, before a key wait and at the end.
  bool Watch() {
    Push();
    sinceWatch_ = 0;
    OutputTick(k_, lastPresent_);
    return AbortWatch(k_);
  }

  // Room before the next watch.
  size_t Room() const { return sinceWatch_ < kBlock ? kBlock - sinceWatch_ : 1; }

 private:
  // The local console takes the bytes, bells included. With the status bar on, a cursor
  // that lands below the text rows is brought back above the bar at once, as if each
  // character were written and looked at in turn.
  void Mirror(std::string_view bytes) {
    SyncBottomRow(k_);
    if (!k_.State.StatusBarOn) {
      k_.Ansi.Write(bytes);
      return;
    }
    while (!bytes.empty()) {
      bytes.remove_prefix(k_.Ansi.WriteWhileAbove(bytes, kLastTextRow));
      if (k_.Screen.grid.cursorRow > kLastTextRow) KeepAboveStatusBar(k_);
    }
  }

  // A block and the piece that ends it stay within 4 KB: at most that much more goes out
  // after an abort key arrives.
  static constexpr size_t kBlock = 4096 - kPieceMax;
  Kit& k_;
  std::string pending_;
  std::string local_;
  size_t sinceWatch_ = 0;
  int64_t lastPresent_;
};

bool Plain(uint8_t b) { return b != kCr && b != kEsc && b != kCtrlA && b != kCtrlF && b != kCtrlK; }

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
    case 'F': return Personal(k, qvl::GetPString(rec, kPassDate, 8));
    case 'G': return Personal(k, qvl::GetPString(rec, kPostCode, 5));
    case 'H': return Personal(k, s.FlagText[0]);
    case 'I': return Personal(k, s.FlagText[1]);
    case 'J': return Personal(k, s.FlagText[2]);
    case 'K': return Personal(k, s.FlagText[3]);
    case 'L': return Personal(k, Word(k, 365));
    case 'M': return Personal(k, Word(k, 369));
    case 'N': return Personal(k, Word(k, 371));
    case 'O': return Personal(k, Word(k, 373));
    case 'P': return Personal(k, Word(k, 375));
    case 'Q': return Personal(k, Word(k, 377));
    case 'R': return Personal(k, Word(k, 381));
    case 'S': return Personal(k, Word(k, 379));
    case 'T': return Personal(k, Word(k, 383));
    case 'U': return Personal(k, Signed(k, 387));
    case 'V': return Personal(k, Word(k, 389));
    case 'W': return ProperName(s.UserFirst);
    case 'X': return YesNo(s.Graphics);
    case 'Y': return Personal(k, YesNo(Bit(k, kAttrByte, 2)));
    case 'Z': return Personal(k, YesNo(Bit(k, kAttrByte, 1)));
    case '0': return Personal(k, YesNo(Bit(k, kAttrByte, 6)));
    case '1': return Personal(k, YesNo(Bit(k, kAttrByte, 7)));
    case '2': return Personal(k, YesNo(Bit(k, kAttr2Byte, 0)));
    default: return NotKnown(code);
  }
}

std::string CtrlKValue(const Kit& k, char code) {
  const auto& s = k.State;
  const auto rec = Rec(k);
  switch (code) {
    case 'A': {
      const uint32_t v = qvl::GetU16(rec, kCallsCount) |
                         (static_cast<uint32_t>(qvl::GetU16(rec, kCallsCount + 2)) << 16);
      return Personal(k, std::to_string(static_cast<int32_t>(v)));
    }
    case 'B': case 'C': case 'D': case 'E': case 'G': case 'H': case 'K': case 'Q':
      return "N/A";
    case 'F': return Personal(k, Word(k, 449));
    case 'I': return TimeText(k.Clock.Now());
    case 'J': return DateText(k.Clock.Now());
    case 'L': case 'N': case 'P': return "0";
    case 'M': return Personal(k, Signed(k, 387));
    case 'O': return std::to_string(s.TimeLeft);
    case 'R': {
      const size_t blank = s.BaudText.find(' ');
      return blank == std::string::npos ? std::string() : s.BaudText.substr(0, blank);
    }
    case 'S': return Personal(k, Word(k, 379));
    case 'T': return Personal(k, Word(k, 383));
    case 'U': return Personal(k, Signed(k, 387));
    case 'V': return Personal(k, Word(k, 389));
    case 'W': return s.UserFirst;
    case 'X': case 'Y': case 'Z': case '0': case '1': case '2': return CtrlFValue(k, code);
    default: return NotKnown(code);
  }
}

void ShowFile(Kit& k, int textColor, int pauseMode, int promptColor, std::string_view name,
              std::string_view dir) {
  auto& s = k.State;
  if (s.StatusBarOn) DrawStatusBar(k);
  if (textColor < 0 || textColor > 15) textColor = 0;
  if (pauseMode < 0 || pauseMode > 2) pauseMode = 0;
  if (promptColor < 0 || promptColor > 15) promptColor = 0;
  RefreshExitInfo(k);

  std::string file(name);
  if (!dir.empty()) {
    std::string d(dir);
    if (d.back() != '\\') d += '\\';
    file = d + file;
  }
  file = UpperString(file);
  std::optional<std::string> path;
  if (file.find('.') == std::string::npos) {
    std::string ext = ".ASC";
    if (s.Graphics && (path = ExistingFile(k, file + ".ANS"))) {
      ext = ".ANS";  // an ANSI screen brings its own colours and is never paged
      textColor = pauseMode = promptColor = 0;
    }
    file += ext;
  }
  if (!path) path = HostFile(k, file);
  if (!path || !host::IsRegularFile(*path)) {
    Print(k, 0, 1, 0, "ShowFile Error: missing file: ");
    PrintLn(k, 0, 5, 0, file);
    return;
  }
  const std::string data = host::ReadWholeFile(*path);

  if (textColor != 0) SetColor(k, 0, textColor, 0);
  const int pageLength = s.PageLength;
  unsigned lineCount = 0;
  Display out(k);
  size_t i = 0;
  auto next = [&](uint8_t& b) {
    if (i >= data.size()) return false;
    b = static_cast<uint8_t>(data[i++]);
    return true;
  };
  while (i < data.size()) {
    const auto first = static_cast<uint8_t>(data[i]);
    if (Plain(first)) {
      // A run of ordinary bytes goes out as one piece.
      size_t end = i + 1;
      const size_t limit = std::min(data.size(), i + out.Room());
      while (end < limit && Plain(static_cast<uint8_t>(data[end]))) ++end;
      const std::string_view run(data.data() + i, end - i);
      i = end;
      if (out.Write(run)) return;
      continue;
    }
    uint8_t last = 0;
    next(last);
    std::string piece(1, static_cast<char>(last));
    uint8_t b = 0;
    if (last == kCr && next(b)) {
      piece += static_cast<char>(b);
      last = b;
      if (b == kLf) ++lineCount;
    }
    if (last == kEsc && next(b)) {
      piece += static_cast<char>(b);
      last = b;
      if (b == '[' && next(b)) {
        piece += static_cast<char>(b);
        last = b;
        if (b == '2' && next(b)) {
          piece += static_cast<char>(b);
          last = b;
          if (b == 'J') {
            piece.clear();
            out.Push();
            ClearScreen(k);
          }
        }
      }
    }
    if (last == kCtrlA) {
      piece.clear();
      if (out.Watch()) return;
      while (GetKey(k) != kCr) {
      }
    }
    if (last == kCtrlF) {
      piece = next(b) ? CtrlFValue(k, static_cast<char>(b)) : std::string();
    }
    if (last == kCtrlK) {
      piece = next(b) ? CtrlKValue(k, static_cast<char>(b)) : std::string();
    }
    if (piece.size() > kPieceMax) piece.resize(kPieceMax);
    if (out.Write(piece)) return;

    if (piece == "\r\n" && promptColor != 0 && pageLength != 0 && lineCount % pageLength == 0) {
      if (pauseMode != 0 && out.Watch()) return;
      if (pauseMode == 1) {
        if (s.StatusBarOn) KeepAboveStatusBar(k);
        SetColor(k, 0, promptColor, 0);
        PauseKey(k, "---PAUSED---", promptColor);
        if (textColor != 0) SetColor(k, 0, textColor, 0);
      } else if (pauseMode == 2) {
        SetColor(k, 0, promptColor, 0);
        Print(k, 0, promptColor, 0, "More? (Y,n) ");
        char key = 0;
        do {
          key = UpperKey(GetKey(k));
          if (key == kCr && !s.ExtendedKey) key = 'Y';
        } while (s.ExtendedKey || (key != 'Y' && key != 'N'));
        for (int e = 0; e < 12; ++e) EraseChar(k, ' ');
        if (textColor != 0) SetColor(k, 0, textColor, 0);
        if (key == 'N') return;
      }
    }
  }
  if (out.Watch()) return;
  if (s.StatusBarOn) DrawStatusBar(k);
}

}  // namespace kit
