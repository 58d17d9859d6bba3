#include "common/ansi_console.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/ascii.h"
#include "host/pc_colour.h"

namespace qvl {

namespace {

// ANSI colour n as the PC colour number.
constexpr const auto& kPcColour = host::kPcAnsiColour;

// What an SGR parameter does to an attribute: attr & keep | set. The steps compose into one
// of the same form, so a whole sequence is one step.
struct SgrStep {
  uint8_t keep = 0xFF, set = 0;
  uint8_t Apply(uint8_t attr) const { return static_cast<uint8_t>((attr & keep) | set); }
  SgrStep Then(SgrStep next) const {
    return {static_cast<uint8_t>(keep & next.keep),
            static_cast<uint8_t>((set & next.keep) | next.set)};
  }
};

// The parameters this console knows (0 reset, 1 bright, 5 blink, 30-37 foreground, 40-47
// background, in PC colour order); every other one leaves the attribute alone.
constexpr std::array<SgrStep, 48> kSgrSteps = [] {
  std::array<SgrStep, 48> t{};
  t[0] = {0x00, 0x07};
  t[1] = {0xFF, 0x08};
  t[5] = {0xFF, 0x80};
  for (int c = 0; c < 8; ++c) {
    t[30 + c] = {0xF8, kPcColour[c]};
    t[40 + c] = {0x8F, static_cast<uint8_t>(kPcColour[c] << 4)};
  }
  return t;
}();

SgrStep SgrOf(unsigned p) { return p < kSgrSteps.size() ? kSgrSteps[p] : SgrStep{}; }

constexpr int kAnyRow = std::numeric_limits<int>::max();  // a lastRow that never stops
using host::ascii::kCr;
using host::ascii::kEsc;
using host::ascii::kLf;
// A cell as one 16-bit value: where its character and its attribute are.
static_assert(sizeof(host::Cell) == 2 && offsetof(host::Cell, attr) == 1);
constexpr int kChShift = std::endian::native == std::endian::little ? 0 : 8;
constexpr int kAttrShift = 8 - kChShift;
constexpr int kMostParams = 16;  // as the parser keeps; a sequence with more is dropped

// Count blank cells in attr from `to` on.
void Blank(host::Cell* to, size_t count, uint8_t attr) {
  std::fill(to, to + count, host::Cell{' ', attr});
}

}  // namespace

void AnsiConsole::Write(std::string_view bytes) {
  while (!bytes.empty()) bytes.remove_prefix(WriteWhileAbove(bytes, kAnyRow));
}

void AnsiConsole::Put(uint8_t byte) {
  Step(byte);
  Settle();
}

size_t AnsiConsole::WriteWhileAbove(std::string_view bytes, int lastRow) {
  const host::Grid& g = w_.grid;
  size_t done = 0;
  if (!bytes.empty() && g.cursorRow > lastRow) {
    Put(static_cast<uint8_t>(bytes[0]));
    return 1;
  }
  while (done < bytes.size()) {
    size_t n = parser_.InSequence() ? 0 : Unparsed(bytes.substr(done), lastRow);
    if (n == 0) {
      AnsiAction::Kind kind = AnsiAction::kNone;
      n = parser_.Scan(bytes.substr(done), kind);
      Apply(kind, static_cast<uint8_t>(bytes[done + n - 1]));
    }
    done += n;
    if (g.cursorRow > lastRow) break;
  }
  Settle();
  return done;
}

size_t AnsiConsole::Unparsed(std::string_view rest, int lastRow) {
  // Between sequences the common cases skip the parser: they leave it between sequences as
  // stepping through them would. A colour sequence moves no cursor.
  const auto first = static_cast<uint8_t>(rest[0]);
  if (first == kCr && rest.size() > 1 && rest[1] == kLf) {
    // CR LF, the end of nearly every line: column 1 and the line feed in one step (a CR
    // leaves the row alone, so nothing is to be looked at between them).
    ClampCursor();
    w_.grid.cursorCol = 1;
    LineFeed();
    return 2;
  }
  if (first == kCr || first == kLf) {
    Control(first);
    return 1;
  }
  if (first == kEsc) return WholeSgr(rest);
  const size_t run = parser_.PlainRun(rest);
  return run > 0 ? PrintRun(rest.substr(0, run), lastRow) : 0;
}

void AnsiConsole::SetBottomRow(int bottom) { bottom_ = std::clamp(bottom, 1, host::kScreenRows); }

void AnsiConsole::Step(uint8_t byte) { Apply(parser_.Step(byte), byte); }

void AnsiConsole::Apply(AnsiAction::Kind kind, uint8_t byte) {
  switch (kind) {
    case AnsiAction::kPrint: {
      const char ch = static_cast<char>(byte);
      PrintRun(std::string_view(&ch, 1), kAnyRow);
      break;
    }
    case AnsiAction::kControl: Control(byte); break;
    case AnsiAction::kCsi: Csi(parser_.Sequence()); break;
    case AnsiAction::kNone: break;
  }
}

void AnsiConsole::ClampCursor() {
  host::Grid& g = w_.grid;
  g.cursorCol = std::clamp(g.cursorCol, 1, host::kScreenCols);
  g.cursorRow = std::clamp(g.cursorRow, 1, host::kScreenRows);
}

// Plain characters from the cursor on, each in the current colour; past column 80 the
// cursor goes to column 1 of the next line (scrolling at the bottom limit). Stops after
// a line feed that leaves the cursor below lastRow; returns the characters written.
size_t AnsiConsole::PrintRun(std::string_view text, int lastRow) {
  ClampCursor();
  host::Grid& g = w_.grid;
  const auto attrBits = static_cast<uint16_t>(attr_ << kAttrShift);
  size_t done = 0;
  while (done < text.size()) {
    const size_t room = static_cast<size_t>(host::kScreenCols - g.cursorCol + 1);
    const size_t n = std::min(text.size() - done, room);
    unsigned char* cell =
        reinterpret_cast<unsigned char*>(RowCells(g.cursorRow) + (g.cursorCol - 1));
    const char* from = text.data() + done;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen characters a step, each byte paired with the attribute; the last step of a
    // run of 16 or more ends at its end, writing some cells twice.
    if (n >= 16 && kChShift == 0) {
      const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr_));
      const auto sixteen = [&](size_t at) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        unsigned char* to = cell + at * sizeof(host::Cell);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(chars, attrs));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpackhi_epi8(chars, attrs));
      };
      for (; i + 16 <= n; i += 16) sixteen(i);
      if (i < n) sixteen(n - 16);
      i = n;
    }
#endif
    // The cells as 16-bit values, which the compiler makes many at a time.
    for (; i < n; ++i) {
      const auto value = static_cast<uint16_t>(
          static_cast<uint16_t>(static_cast<uint8_t>(from[i]) << kChShift) | attrBits);
      std::memcpy(cell + i * sizeof(host::Cell), &value, sizeof value);
    }
    done += n;
    g.cursorCol += static_cast<int>(n);
    if (g.cursorCol > host::kScreenCols) {
      g.cursorCol = 1;
      LineFeed();
      if (g.cursorRow > lastRow) break;
    }
  }
  return done;
}

void AnsiConsole::LineFeed() {
  host::Grid& g = w_.grid;
  if (g.cursorRow == bottom_) {
    // Scroll rows 1..bottom up; the new bottom row is blank in the current colour. The rows
    // turn as a ring here and are put in place once at the end of the write.
    if (++scrolled_ == bottom_) scrolled_ = 0;
    Blank(RowCells(bottom_), host::kScreenCols, attr_);
  } else if (g.cursorRow < host::kScreenRows) {
    ++g.cursorRow;
  }
}

host::Cell* AnsiConsole::RowCells(int row) {
  // scrolled_ < bottom_, so one turn of the ring at most.
  int physical = row - 1;
  if (row <= bottom_ && (physical += scrolled_) >= bottom_) physical -= bottom_;
  return w_.grid.cells.data() + physical * host::kScreenCols;
}

void AnsiConsole::Settle() {
  if (scrolled_ == 0) return;
  // The rows that scrolled to the top of the ring go to the end of the scrolling rows.
  host::Cell* first = w_.grid.cells.data();
  const size_t turned = static_cast<size_t>(scrolled_) * host::kScreenCols;
  const size_t kept = static_cast<size_t>(bottom_) * host::kScreenCols - turned;
  unsigned char spare[sizeof(host::Cell) * host::kScreenCols * host::kScreenRows];
  std::memcpy(spare, first, turned * sizeof(host::Cell));
  std::memmove(first, first + turned, kept * sizeof(host::Cell));
  std::memcpy(first + kept, spare, turned * sizeof(host::Cell));
  scrolled_ = 0;
}

void AnsiConsole::ClearRows() {
  scrolled_ = 0;
  Blank(w_.grid.cells.data(), static_cast<size_t>(bottom_) * host::kScreenCols, attr_);
  w_.grid.cursorCol = 1;
  w_.grid.cursorRow = 1;
}

void AnsiConsole::Control(uint8_t ch) {
  ClampCursor();
  host::Grid& g = w_.grid;
  switch (ch) {
    case 7:
      if (w_.console) w_.console->Bell();
      break;
    case 8:
      if (g.cursorCol > 1) --g.cursorCol;
      break;
    case 9: g.cursorCol = std::min(((g.cursorCol - 1) / 8 + 1) * 8 + 1, host::kScreenCols); break;
    case 10: LineFeed(); break;
    case 12: ClearRows(); break;
    case 13: g.cursorCol = 1; break;
    default: break;  // NUL
  }
}

void AnsiConsole::Sgr(const AnsiAction& a) {
  const int count = std::max(a.params.count, 1);
  for (int i = 0; i < count; ++i) attr_ = SgrOf(static_cast<unsigned>(a.Param(i, 0))).Apply(attr_);
}

// A whole ESC [ digits-and-semicolons m at the start of text, carried out at once; returns
// its length, or 0 (nothing done) for any other form or one that text does not hold whole,
// which the parser then takes.
size_t AnsiConsole::WholeSgr(std::string_view text) {
  const size_t size = text.size();
  if (size < 3 || text[1] != '[') return 0;
  const char* p = text.data();
  SgrStep step;
  int count = 0;
  size_t i = 2;
  for (;;) {
    unsigned value = 0;  // an omitted parameter is 0; past 9999 it only has to stay unknown
    unsigned digit = 0;
    while (i < size && (digit = static_cast<unsigned char>(p[i]) - '0') <= 9) {
      if (value < 10000) value = value * 10 + digit;
      ++i;
    }
    if (i == size) return 0;
    step = step.Then(SgrOf(value));
    ++count;
    const char b = p[i++];
    if (b == 'm') break;
    if (b != ';' || count == kMostParams) return 0;
  }
  ClampCursor();
  attr_ = step.Apply(attr_);
  return i;
}

void AnsiConsole::Csi(const AnsiAction& a) {
  if (a.PrivateMark()) return;
  ClampCursor();
  host::Grid& g = w_.grid;
  int n = std::max(a.Param(0, 1), 1);
  // Moving down stops at the bottom of the scrolling rows, unless already below them.
  int lowest = g.cursorRow <= bottom_ ? bottom_ : host::kScreenRows;
  switch (a.final) {
    case 'm': Sgr(a); break;
    case 'J':
      if (a.Param(0, 0) == 2) ClearRows();
      break;
    case 'K':
      Blank(RowCells(g.cursorRow) + (g.cursorCol - 1),
            static_cast<size_t>(host::kScreenCols - g.cursorCol + 1), attr_);
      break;
    case 'H':
    case 'f':
      g.cursorRow = std::clamp(a.Param(0, 1), 1, host::kScreenRows);
      g.cursorCol = std::clamp(a.Param(1, 1), 1, host::kScreenCols);
      break;
    case 'A': g.cursorRow = std::max(g.cursorRow - n, 1); break;
    case 'B': g.cursorRow = std::min(g.cursorRow + n, lowest); break;
    case 'C': g.cursorCol = std::min(g.cursorCol + n, host::kScreenCols); break;
    case 'D': g.cursorCol = std::max(g.cursorCol - n, 1); break;
    case 's':
      savedCol_ = g.cursorCol;
      savedRow_ = g.cursorRow;
      break;
    case 'u':
      g.cursorCol = savedCol_;
      g.cursorRow = savedRow_;
      break;
    default: break;
  }
}

}  // namespace qvl
