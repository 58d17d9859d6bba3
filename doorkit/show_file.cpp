#include "doorkit/show_file.h"

#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "common/ansi_parser.h"
#include "common/exit.h"
#include "common/pstring.h"
#include "common/window_unit.h"
#include "doorkit/drop_files.h"
#include "doorkit/fossil.h"
#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/output_stage.h"
#include "doorkit/status_bar.h"
#include "host/ascii.h"
#include "host/files.h"
#include "host/paths.h"

namespace kit {
namespace {

using host::ascii::kCr;
using host::ascii::kEsc;
using host::ascii::kLf;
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

// The host file for a DOS-style name when DosFileExists says it exists: one look-up for the
// names DosFileExists takes whole, two for longer ones (it looks at their first 79 only).
std::optional<std::string> ExistingFile(const Kit& k, const std::string& dosName) {
  if (dosName.size() >= 80 && !DosFileExists(k, dosName)) return std::nullopt;
  return HostFile(k, dosName);
}

void RefreshExitInfo(Kit& k) {
  if (k.State.Drop != DropKind::kDorinfo) return;  // the image built from the drop file
  const std::string name = k.State.DropPath + "exitinfo.bbs";
  const auto path = ExistingFile(k, name);
  if (!path) qvl::Halt(kExitNoExitInfo);
  auto file = host::RecordFile::Open(*path, kExitInfoSize, host::OpenMode::ReadOnly);
  file.Read(0, k.State.ExitInfo);
}

// Sends a display's pieces to both sides. The bytes are cut into blocks; after each block
// goes to the line the abort watch looks for a key, so an abort key stops the display within
// one block. Blocks are collected a batch at a time and then handed over one right after
// another, so the line is not kept waiting on the work between them; the local console
// takes the bytes the caller was sent after each batch (and at least every few
// milliseconds on a slow line), and all of them before the display waits, ends or stops.
// The caller and the console get the same bytes, held once: as views of the file where the
// pieces are the file's own bytes (neighbours joined), copies only of the values that codes
// put in their place.
class Display {
 public:
  explicit Display(Kit& k) : k_(k), lastPresent_(k.Clock.Ms()), lastMirror_(lastPresent_) {}
  ~Display() { MirrorUpTo(sent_); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Writes a piece; true when an abort key stopped the display. A lasting piece stays valid
  // as long as the display (a view of the file); any other is copied.
  bool Write(std::string_view piece, bool lasting) {
    if (!piece.empty()) {
      if (!lasting) piece = values_.emplace_back(piece);
      Chunk* last = chunks_.size() > joinFrom_ ? &chunks_.back() : nullptr;
      if (lasting && last && last->lasting &&
          last->bytes.data() + last->bytes.size() == piece.data()) {
        last->bytes = std::string_view(last->bytes.data(), last->bytes.size() + piece.size());
      } else {
        chunks_.push_back({piece, lasting});
      }
    }
    sinceWatch_ += piece.size();
    if (sinceWatch_ < kBlock) return false;
    sinceWatch_ = 0;
    marks_[marked_++] = chunks_.size();
    joinFrom_ = chunks_.size();
    return marked_ == kBatchBlocks && Drain();
  }

  // Hands over every collected byte (the finished blocks with their abort watches) before
  // other output, so the order holds; true when an abort key stopped the display.
  bool Push() {
    if (Drain()) return true;
    SendUpTo(chunks_.size());
    MirrorUpTo(chunks_.size());
    Clear();
    return false;
  }

  // Abort watch now: before a key wait and at the end.
  bool Watch() {
    if (Push()) return true;
    sinceWatch_ = 0;
    OutputTick(k_, lastPresent_);
    return AbortWatch(k_);
  }

  // Room before the next watch.
  size_t Room() const { return sinceWatch_ < kBlock ? kBlock - sinceWatch_ : 1; }

 private:
  struct Chunk {
    std::string_view bytes;
    bool lasting;  // a view of the file; otherwise of the front entries of values_
  };

  // The finished blocks to the line, an abort watch after each; on an abort key the blocks
  // after it are dropped. True when an abort key stopped the display.
  bool Drain() {
    for (size_t b = 0; b < marked_; ++b) {
      const size_t end = marks_[b];
      SendUpTo(end);
      const int64_t now = k_.Clock.Ms();
      if (now - lastMirror_ >= kMirrorEveryMs) {
        MirrorUpTo(end);
        lastMirror_ = now;
      }
      OutputTick(k_, lastPresent_);
      if (AbortWatch(k_)) {
        MirrorUpTo(end);
        Clear();
        return true;
      }
    }
    if (marked_ != 0) {
      MirrorUpTo(sent_);
      // What follows the last block stays collected for the next one.
      for (size_t c = 0; c < sent_; ++c) {
        if (!chunks_[c].lasting) values_.pop_front();
      }
      chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(sent_));
      sent_ = mirrored_ = joinFrom_ = 0;
      marked_ = 0;
    }
    return false;
  }

  // The chunks up to end to the line, in one hand-over.
  void SendUpTo(size_t end) {
    if (end <= sent_) return;
    if (!k_.State.LocalMode) {
      if (end - sent_ == 1) {
        SendText(k_, chunks_[sent_].bytes);
      } else {
        joined_.clear();
        for (size_t c = sent_; c < end; ++c) joined_.append(chunks_[c].bytes);
        SendText(k_, joined_);
      }
    }
    sent_ = end;
  }

  void MirrorUpTo(size_t end) {
    if (end <= mirrored_) return;
    if (k_.State.LocalEcho) {
      for (size_t c = mirrored_; c < end; ++c) Mirror(chunks_[c].bytes);
    }
    mirrored_ = end;
  }

  void Clear() {
    chunks_.clear();
    values_.clear();
    sent_ = mirrored_ = joinFrom_ = 0;
    marked_ = 0;
  }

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
  static constexpr size_t kBatchBlocks = 16;
  static constexpr int64_t kMirrorEveryMs = 20;
  Kit& k_;
  std::vector<Chunk> chunks_;                 // collected, in order
  std::deque<std::string> values_;            // the copied pieces, in the order of their chunks
  std::string joined_;                        // a block of several chunks, joined for the line
  std::array<size_t, kBatchBlocks> marks_{};  // where each finished block ends in chunks_
  size_t marked_ = 0;
  size_t joinFrom_ = 0;  // a piece may join the chunk before it from here on (not across blocks)
  size_t sent_ = 0;      // chunks handed to the line (or passed, in local mode)
  size_t mirrored_ = 0;  // chunks on the local console
  size_t sinceWatch_ = 0;
  int64_t lastPresent_;
  int64_t lastMirror_;
};

// How many leading bytes of text are Plain: only a byte below 32 can end the run, and most
// text has few.
size_t PlainLength(std::string_view text) {
  constexpr uint32_t kEnders =
      (1u << kCr) | (1u << kEsc) | (1u << kCtrlA) | (1u << kCtrlF) | (1u << kCtrlK);
  const char* p = text.data();
  const size_t size = text.size();
  size_t n = 0;
  while ((n = qvl::NextControlByte(p, n, size)) < size) {
    if ((kEnders >> static_cast<uint8_t>(p[n])) & 1u) break;
    ++n;
  }
  return n;
}

bool ActingCode(uint8_t b) { return b == kCtrlA || b == kCtrlF || b == kCtrlK; }

// The length of the code at the start of text (its first byte is not Plain) when it goes
// out as it is, or 0 when it does something: ^A, ^F, ^K (also where they end a CR or ESC
// code), ESC [2J, and CR LF while lines are counted for paging. A CR takes the byte after
// it along, an ESC up to three ("[2J"), as the display loop takes them.
size_t PassedCode(std::string_view text, bool countLines) {
  const size_t size = text.size();
  size_t i = 0;
  auto last = static_cast<uint8_t>(text[i++]);
  if (last == kCr && i < size) {
    last = static_cast<uint8_t>(text[i++]);
    if (last == kLf && countLines) return 0;
  }
  if (last == kEsc && i < size) {
    last = static_cast<uint8_t>(text[i++]);
    if (last == '[' && i < size) {
      last = static_cast<uint8_t>(text[i++]);
      if (last == '2' && i < size) {
        last = static_cast<uint8_t>(text[i++]);
        if (last == 'J') return 0;
      }
    }
  }
  return ActingCode(last) ? 0 : i;
}

// How many bytes from `from` on, up to `limit`, go out unchanged as one piece: plain bytes
// and the codes PassedCode lets through, whole codes only.
size_t PassedOn(std::string_view data, size_t from, size_t limit, bool countLines) {
  size_t n = from;
  while (n < limit) {
    n += PlainLength(data.substr(n, limit - n));
    if (n == limit) break;
    const size_t code = PassedCode(data.substr(n), countLines);
    if (code == 0 || n + code > limit) break;
    n += code;
  }
  return n - from;
}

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
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'G':
    case 'H':
    case 'K':
    case 'Q': return "N/A";
    case 'F': return Personal(k, Word(k, 449));
    case 'I': return TimeText(k.Clock.Now());
    case 'J': return DateText(k.Clock.Now());
    case 'L':
    case 'N':
    case 'P': return "0";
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
    case 'X':
    case 'Y':
    case 'Z':
    case '0':
    case '1':
    case '2': return CtrlFValue(k, code);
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
  const host::FileBytes bytes = host::ReadFileBytes(*path);
  const std::string_view data = bytes.View();

  if (textColor != 0) SetColor(k, 0, textColor, 0);
  const int pageLength = s.PageLength;
  unsigned lineCount = 0;
  const bool countLines = promptColor != 0 && pageLength != 0;
  Display out(k);
  size_t i = 0;
  auto next = [&](uint8_t& b) {
    if (i >= data.size()) return false;
    b = static_cast<uint8_t>(data[i++]);
    return true;
  };
  while (i < data.size()) {
    // What goes out unchanged, up to the next watch, goes as one piece.
    const size_t limit = std::min(data.size(), i + out.Room());
    if (const size_t run = PassedOn(data, i, limit, countLines); run > 0) {
      const std::string_view piece(data.data() + i, run);
      i += run;
      if (out.Write(piece, true)) return;
      continue;
    }
    // A code and what follows it; the piece is the bytes taken unless a code replaces it.
    const size_t start = i;
    bool taken = true;
    std::string value;
    uint8_t last = 0;
    next(last);
    uint8_t b = 0;
    if (last == kCr && next(b)) {
      last = b;
      if (b == kLf) ++lineCount;
    }
    if (last == kEsc && next(b)) {
      last = b;
      if (b == '[' && next(b)) {
        last = b;
        if (b == '2' && next(b)) {
          last = b;
          if (b == 'J') {
            taken = false;
            if (out.Push()) return;
            ClearScreen(k);
          }
        }
      }
    }
    if (last == kCtrlA) {
      taken = false;
      if (out.Watch()) return;
      while (GetKey(k) != kCr) {
      }
    }
    if (last == kCtrlF) {
      taken = false;
      if (next(b)) value = CtrlFValue(k, static_cast<char>(b));
    }
    if (last == kCtrlK) {
      taken = false;
      if (next(b)) value = CtrlKValue(k, static_cast<char>(b));
    }
    std::string_view piece = taken ? std::string_view(data).substr(start, i - start) : value;
    if (piece.size() > kPieceMax) piece = piece.substr(0, kPieceMax);
    if (out.Write(piece, taken)) return;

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
