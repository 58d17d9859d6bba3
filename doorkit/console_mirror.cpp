#include "doorkit/console_mirror.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "common/byte_masks.h"
#include "host/ascii.h"

namespace kit {

namespace {

using host::ascii::kBell;
using host::ascii::kEsc;
using host::ascii::kFormFeed;

constexpr size_t kCutShort = static_cast<size_t>(-1);

// A digit or a semicolon, by one look in a table (the scan of held bytes asks for each
// byte of each sequence).
constexpr std::array<bool, 256> kParameterBytes = [] {
  std::array<bool, 256> t{};
  for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = true;
  t[';'] = true;
  return t;
}();

bool IsParameterByte(char c) { return kParameterBytes[static_cast<unsigned char>(c)]; }

// The length of a whole ESC [ digits-and-semicolons m, J or K at the start of text (an
// ESC); 0 for any other form; kCutShort when text ends before the sequence could.
size_t ContainedSequence(std::string_view text) {
  const size_t size = text.size();
  if (size < 2) return kCutShort;
  if (text[1] != '[') return 0;
  size_t i = 2;
  // Most sequences end within sixteen bytes: their parameters are passed in one step.
  if (size >= 18)
    i += static_cast<size_t>(std::countr_one(qvl::MatchParameterBytes16(text.data() + 2)));
  while (i < size && IsParameterByte(text[i])) ++i;
  if (i == size) return kCutShort;
  const char final = text[i];
  return final == 'm' || final == 'J' || final == 'K' ? i + 1 : 0;
}

// Whether text starts with a colour sequence that sets every attribute afresh: ESC [ m,
// ESC [ 0 m or ESC [ 0 ; ... m.
bool IsColourReset(std::string_view text) {
  const size_t length = ContainedSequence(text);
  if (length == 0 || length == kCutShort || text[length - 1] != 'm') return false;
  return text[2] == 'm' || (text[2] == '0' && (text[3] == ';' || text[3] == 'm'));
}

}  // namespace

ConsoleMirror::ConsoleMirror(qvl::WindowUnit& screen, bool holdBack)
    : w_(screen), ansi_(screen), holdBack_(holdBack) {
  w_.SettleHook = [this](int firstRow, int lastRow) { GridUse(firstRow, lastRow); };
}

ConsoleMirror::~ConsoleMirror() { w_.SettleHook = nullptr; }

void ConsoleMirror::Write(std::string_view bytes, int lastRow) {
  if (holdBack_) {
    Hold(bytes, lastRow);
  } else {
    Settle();  // what a screen left held goes first
    Apply(bytes, lastRow);
  }
}

void ConsoleMirror::WriteHeld(std::string_view bytes, int lastRow) { Hold(bytes, lastRow); }

void ConsoleMirror::KeepAbove(int lastRow) {
  Settle();
  const host::Grid& g = w_.grid;
  if (g.cursorRow <= lastRow) return;
  const int col = g.cursorCol;
  qvl::ScrollRect(w_, 0, 1, 1, host::kScreenCols, lastRow);
  qvl::MoveCursor(w_, col, lastRow);
}

void ConsoleMirror::ClearRows(int lastRow, uint8_t attr) {
  overflowed_ = false;
  if (!held_.empty() && Contained() && ansi_.BottomRow() <= lastRow) {
    // Everything the held bytes would change is overwritten here but their bells.
    for (; heldBells_ > 0; --heldBells_) {
      if (w_.console) w_.console->Bell();
    }
    held_.clear();
    spans_.clear();
  }
  SetAttr(attr);
  const std::string blanks(host::kScreenCols, ' ');
  for (int row = 1; row <= lastRow; ++row) qvl::PutText(w_, 1, row, attr, blanks);
  qvl::MoveCursor(w_, 1, 1);
}

void ConsoleMirror::SetBottomRow(int bottom) {
  if (bottom == ansi_.BottomRow()) return;
  Settle();
  ansi_.SetBottomRow(bottom);
}

uint8_t ConsoleMirror::Attr() {
  Settle();
  return ansi_.Attr();
}

void ConsoleMirror::SetAttr(uint8_t attr) {
  Settle();
  ansi_.SetAttr(attr);
}

void ConsoleMirror::Hold(std::string_view bytes, int lastRow) {
  if (bytes.empty()) return;
  if (!overflowed_ && held_.size() + bytes.size() > kHeldMax) DropScrolledOff();
  if (overflowed_ || held_.size() + bytes.size() > kHeldMax) {
    // More than fits keeps coming: it goes in as it comes until the grid is next used.
    Settle();
    overflowed_ = true;
    Apply(bytes, lastRow);
    return;
  }
  if (held_.empty()) {
    // Contained bytes stay in the scrolling rows only when they start there, outside a
    // sequence, and keep the cursor above the status bar as they scroll.
    held_.reserve(kHeldMax);
    heldBells_ = 0;
    scanned_ = 0;
    contained_ = !ansi_.InSequence() && w_.grid.cursorRow <= ansi_.BottomRow();
  }
  if (lastRow != 0 && lastRow < ansi_.BottomRow()) contained_ = false;
  held_.append(bytes);
  if (!spans_.empty() && spans_.back().lastRow == lastRow) {
    spans_.back().end = held_.size();
  } else {
    spans_.push_back({held_.size(), lastRow});
  }
  if (contained_) ScanHeld();
}

void ConsoleMirror::ScanHeld() {
  // Of the bytes below 32 only ESC can leave the scrolling rows. The bytes are looked at 32
  // at a time, their bells counted (a contained sequence holds none, nor does the rest of
  // one still to come, where a scan stops) and each ESC's sequence read.
  const std::string_view held(held_);
  const char* p = held.data();
  const size_t size = held.size();
  // Whether the sequence at `at` is contained; false when the scan ends there.
  auto sequence = [&](size_t at) {
    const size_t length = ContainedSequence(held.substr(at));
    if (length == kCutShort) {
      scanned_ = at;  // the rest of the sequence is still to come
      return false;
    }
    if (length == 0) contained_ = false;
    return length != 0;
  };
  size_t n = scanned_;
  for (; n + 32 <= size; n += 32) {
    const qvl::ByteMasks m = qvl::MatchBytes32(p + n, kEsc, kBell);
    if (m.second != 0) heldBells_ += std::popcount(m.second);  // bells are rare
    for (uint32_t esc = m.first; esc != 0; esc &= esc - 1) {
      if (!sequence(n + static_cast<size_t>(std::countr_zero(esc)))) return;
    }
  }
  for (; n < size; ++n) {
    if (p[n] == kBell) ++heldBells_;
    if (p[n] == kEsc && !sequence(n)) return;
  }
  scanned_ = size;
}

// Where in text a clear (a form feed, or ESC [ ... J) is, or npos; text is contained bytes,
// its sequences whole.
size_t ConsoleMirror::FindClear(std::string_view text) {
  size_t first = text.find(kFormFeed);
  for (size_t n = text.find(kEsc); n != std::string_view::npos && n < first;
       n = text.find(kEsc, n + 1)) {
    const size_t length = ContainedSequence(text.substr(n));
    if (length != 0 && length != kCutShort && text[n + length - 1] == 'J') first = n;
  }
  return first;
}

// What dropped bytes leave for the ones after them: their colour (from their last full
// reset on), their bells, and the cursor at the start of the bottom row.
void ConsoleMirror::ApplyWhatIsLeft(std::string_view dropped, int bottom) {
  size_t colourFrom = 0;
  for (size_t n = dropped.rfind(kEsc); n != std::string_view::npos && n > 0;
       n = dropped.rfind(kEsc, n - 1)) {
    if (IsColourReset(dropped.substr(n))) {
      colourFrom = n;
      break;
    }
  }
  for (size_t n = dropped.find(kEsc, colourFrom); n != std::string_view::npos;
       n = dropped.find(kEsc, n + 1)) {
    const size_t length = ContainedSequence(dropped.substr(n));
    if (length != 0 && length != kCutShort && dropped[n + length - 1] == 'm')
      ansi_.Write(dropped.substr(n, length));
  }
  // The bells held are counted; those that stay are few to count again.
  const std::string_view kept = std::string_view(held_).substr(dropped.size());
  const int keptBells = static_cast<int>(std::count(kept.begin(), kept.end(), kBell));
  for (; heldBells_ > keptBells; --heldBells_) {
    if (w_.console) w_.console->Bell();
  }
  qvl::MoveCursor(w_, 1, bottom);
}

void ConsoleMirror::DropScrolledOff() {
  if (!Contained()) return;
  for (const Span& span : spans_)
    if (span.lastRow != 0 && span.lastRow < ansi_.BottomRow()) return;
  const std::string_view held(held_);
  const auto rows = static_cast<size_t>(ansi_.BottomRow());
  // The line feed `count` line feeds before `from`, or npos.
  auto feedBefore = [&held](size_t from, size_t count) {
    size_t at = from;
    for (size_t n = 0; n < count; ++n) {
      // memrchr: the library's search, many bytes a step, where rfind takes one at a time.
      const void* feed = at == 0 ? nullptr : memrchr(held.data(), '\n', at);
      if (feed == nullptr) return std::string_view::npos;
      at = static_cast<size_t>(static_cast<const char*>(feed) - held.data());
    }
    return at;
  };
  // The cut: after a CR LF that a screenful of line feeds follows, without a clear, so what
  // stays scrolls every row the held bytes before it wrote off the text rows; and a screenful
  // of line feeds without a clear before it, so the cursor is on the bottom row there.
  const size_t feed = feedBefore(held.size(), rows + 1);
  if (feed == std::string_view::npos || feed == 0 || held[feed - 1] != '\r') return;
  const size_t cut = feed + 1;
  if (FindClear(held.substr(cut)) != std::string_view::npos) return;
  const size_t from = feedBefore(feed, rows);
  if (from == std::string_view::npos) return;
  if (FindClear(held.substr(from, cut - from)) != std::string_view::npos) return;
  settling_ = true;
  ApplyWhatIsLeft(held.substr(0, cut), static_cast<int>(rows));
  settling_ = false;
  held_.erase(0, cut);
  std::erase_if(spans_, [cut](const Span& span) { return span.end <= cut; });
  for (Span& span : spans_) span.end -= cut;
  scanned_ -= cut;
}

bool ConsoleMirror::Contained() const { return contained_ && scanned_ == held_.size(); }

void ConsoleMirror::Apply(std::string_view bytes, int lastRow) {
  if (lastRow == 0) {
    ansi_.Write(bytes);
    return;
  }
  while (!bytes.empty()) {
    bytes.remove_prefix(ansi_.WriteWhileAbove(bytes, lastRow));
    KeepAbove(lastRow);
  }
}

void ConsoleMirror::GridUse(int firstRow, int /*lastRow*/) {
  overflowed_ = false;
  // Contained bytes change only the scrolling rows and the cursor.
  if (Contained() && firstRow > ansi_.BottomRow()) return;
  Settle();
}

void ConsoleMirror::Settle() {
  // The window-unit operations that KeepAbove uses come back here while the bytes go in.
  if (settling_ || held_.empty()) return;
  DropScrolledOff();  // what scrolls off under the rest need not go in
  struct Done {
    ConsoleMirror& m;
    ~Done() {
      m.held_.clear();
      m.spans_.clear();
      m.settling_ = false;
    }
  } done{*this};
  settling_ = true;
  const std::string_view all(held_);
  size_t from = 0;
  for (const Span& span : spans_) {
    Apply(all.substr(from, span.end - from), span.lastRow);
    from = span.end;
  }
}

}  // namespace kit
