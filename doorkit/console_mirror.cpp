#include "doorkit/console_mirror.h"

#include "host/ascii.h"

namespace kit {

namespace {

using host::ascii::kBell;
using host::ascii::kEsc;

constexpr size_t kCutShort = static_cast<size_t>(-1);

// The length of a whole ESC [ digits-and-semicolons m, J or K at the start of text (an
// ESC); 0 for any other form; kCutShort when text ends before the sequence could.
size_t ContainedSequence(std::string_view text) {
  const size_t size = text.size();
  if (size < 2) return kCutShort;
  if (text[1] != '[') return 0;
  size_t i = 2;
  while (i < size && (static_cast<unsigned char>(text[i] - '0') <= 9 || text[i] == ';')) ++i;
  if (i == size) return kCutShort;
  const char final = text[i];
  return final == 'm' || final == 'J' || final == 'K' ? i + 1 : 0;
}

}  // namespace

ConsoleMirror::ConsoleMirror(qvl::WindowUnit& screen, bool holdBack)
    : w_(screen), ansi_(screen), holdBack_(holdBack) {
  if (holdBack_) w_.SettleHook = [this](int firstRow, int lastRow) { GridUse(firstRow, lastRow); };
}

ConsoleMirror::~ConsoleMirror() {
  if (holdBack_) w_.SettleHook = nullptr;
}

void ConsoleMirror::Write(std::string_view bytes, int lastRow) {
  if (holdBack_) {
    Hold(bytes, lastRow);
  } else {
    Apply(bytes, lastRow);
  }
}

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
  for (size_t n = bytes.find(kBell); n != std::string_view::npos; n = bytes.find(kBell, n + 1))
    ++heldBells_;
  if (!spans_.empty() && spans_.back().lastRow == lastRow) {
    spans_.back().end = held_.size();
  } else {
    spans_.push_back({held_.size(), lastRow});
  }
  if (contained_) ScanHeld();
}

void ConsoleMirror::ScanHeld() {
  // Of the bytes below 32 only ESC can leave the scrolling rows; text has few of them.
  const std::string_view held(held_);
  for (size_t n = held.find(kEsc, scanned_); n != std::string_view::npos; n = held.find(kEsc, n)) {
    const size_t length = ContainedSequence(held.substr(n));
    if (length == kCutShort) {
      scanned_ = n;  // the rest of the sequence is still to come
      return;
    }
    if (length == 0) {
      contained_ = false;
      return;
    }
    n += length;
  }
  scanned_ = held.size();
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
