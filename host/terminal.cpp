// The ncursesw console. While the program runs the terminal shows the grid (on the alternate
// screen where the terminal has one); when it ends, curses mode is left and the last grid
// shown is written to the terminal's normal screen as coloured text lines, followed by the
// final lines, so all of it stays readable after the program is gone.
#include "host/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/error_stream.h"
#include "host/key_decoder.h"
#include "host/pc_colour.h"
#include "host/signals.h"

namespace host {

namespace {

constexpr int kEscWaitMs = 50;  // a lone ESC is the Escape key when nothing follows this soon

// What a signal handler needs to put the terminal back: plain data only.
struct RestoreState {
  volatile sig_atomic_t active = 0;
  int fd = -1;      // where the sequence goes
  int termFd = -1;  // whose modes are put back
  struct termios saved {};
  char sequence[256] = {};
  size_t length = 0;
};
RestoreState g_restore;
int g_winchPipe[2] = {-1, -1};

const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                              SIGBUS,  SIGFPE, SIGILL, SIGABRT};

void RestoreAndReraise(int sig) {
  RestoreTerminalNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnWinch(int) {
  int saved = errno;
  if (g_winchPipe[1] >= 0) {
    char b = 1;
    ssize_t r = write(g_winchPipe[1], &b, 1);
    (void)r;
  }
  errno = saved;
}

bool DefaultHandler(int sig) {
  struct sigaction old {};
  return sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
         old.sa_handler == SIG_DFL;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

void AppendCap(std::string& out, const char* cap) {
  if (cap != nullptr && cap != reinterpret_cast<const char*>(-1)) out += cap;
}

// PC colour number (0..7) as the curses colour number.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

class Terminal final : public Console {
 public:
  Terminal(int inFd, int outFd, int ownedFd, bool mouse, std::string termType)
      : in_(inFd),
        out_(outFd),
        owned_(ownedFd),
        wantMouse_(mouse),
        termType_(std::move(termType)) {}
  ~Terminal() override;

  bool Start();

  // Once the terminal has hung up there is nothing to block on: the console is ready for
  // good, KeyReady() is true and ReadKey() reports the hang-up; or, for a program that goes
  // on without it, the console is headless from then on.
  int WaitFd() const override { return gone_ ? -1 : epoll_; }
  bool Ready() override;
  bool KeyReady() override;
  uint8_t ReadKey() override;
  std::optional<MouseEvent> ReadMouse() override;
  bool MouseAvailable() const override { return mouse_; }
  void Present(const Grid& grid) override;
  void Bell() override;
  void Suspend() override;
  void Resume() override;
  void FinalLine(std::string_view text) override;
  bool Headless() const override { return Detached(); }
  void GoOnWhenGone() override;
  const std::string& TypeNote() const { return typeNote_; }

 private:
  // The terminal has gone, its last keys are read and the program goes on without it.
  bool Detached() const { return gone_ && goOn_ && decoder_.keys.empty(); }
  // A hang-up the program has to hear about: keys are ready for good.
  bool GoneReady() const { return gone_ && !goOn_; }
  bool NewScreen();
  void MakeCurrent();
  int TopRow() const;
  void Pump(int waitMs);
  // Reads what the terminal has into the decoder; false when it hung up.
  bool ReadKeys();
  void CheckResize();
  void Draw(const Grid& grid);
  void SetupColours();
  cchar_t CellChar(const Cell& cell) const;
  void MouseReporting(bool on);
  void Close();
  std::string GridAsLines() const;

  int in_, out_, owned_;
  bool wantMouse_;
  std::string termType_;  // the terminal type to use; empty: TERM
  bool mouse_ = false;
  bool active_ = false;  // curses mode is on
  bool closed_ = false;  // the program's last screen has been written out
  bool gone_ = false;    // the terminal hung up
  bool goOn_ = false;    // the program goes on when it does (GoOnWhenGone)
  bool redrawAll_ = true;
  bool ownWinch_ = false;
  std::vector<int> ownSignals_;
  int epoll_ = -1;
  FILE* inFile_ = nullptr;
  FILE* outFile_ = nullptr;
  SCREEN* screen_ = nullptr;
  // The screen's terminal description: curses ties the current screen to whatever terminal
  // is set up while it is current, so a second terminal opened later (a sysop attaching
  // after this one went away) leaves this screen pointing at the other's. MakeCurrent puts
  // it back before the screen is used again.
  TERMINAL* term_ = nullptr;
  bool colours16_ = false;
  bool pairs128_ = false;
  bool hasColour_ = false;
  int cursorMode_ = -2;
  bool presented_ = false;
  Grid shown_;
  KeyDecoder decoder_;
  std::string typeNote_;  // the terminal type used instead of TERM, or why none was usable
};

// The grid is drawn as Unicode. A process started without a locale (a BBS launcher, env -i,
// cron) gets the C locale, in which curses drops every line-drawing and accented glyph, so
// fall back to a UTF-8 locale when the environment names none.
void UseUtf8Locale() {
  const char* chosen = std::setlocale(LC_CTYPE, "");
  const bool plain =
      chosen == nullptr || std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0;
  if (!plain) return;  // a locale the sysop chose, UTF-8 or not, stays
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) return;
  }
}

bool Terminal::Start() {
  UseUtf8Locale();
  if (tcgetattr(in_, &g_restore.saved) != 0) return false;
  int inDup = dup(in_), outDup = dup(out_);
  inFile_ = inDup >= 0 ? fdopen(inDup, "r") : nullptr;
  outFile_ = outDup >= 0 ? fdopen(outDup, "w") : nullptr;
  if (!inFile_ || !outFile_) return false;

  // The resize signal, before curses so that it leaves the signal to us.
  if (g_winchPipe[0] < 0 && pipe2(g_winchPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  if (DefaultHandler(SIGWINCH)) {
    Install(SIGWINCH, OnWinch);
    ownWinch_ = true;
  }

  if (!NewScreen()) return false;
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  active_ = true;
  hasColour_ = has_colors();
  if (hasColour_) SetupColours();
  decoder_ = KeyDecoder(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
  mouse_ = wantMouse_ && tigetstr(const_cast<char*>("kmous")) != nullptr &&
           tigetstr(const_cast<char*>("kmous")) != reinterpret_cast<char*>(-1);
  if (mouse_) MouseReporting(true);

  // The restore sequence for a signal handler, built now while it is safe to.
  std::string seq = "\x1b[?1006l\x1b[?1000l";
  if (!mouse_) seq.clear();
  AppendCap(seq, exit_attribute_mode);
  AppendCap(seq, cursor_normal);
  AppendCap(seq, exit_ca_mode);
  seq += "\r\n";
  g_restore.length = std::min(seq.size(), sizeof g_restore.sequence);
  std::memcpy(g_restore.sequence, seq.data(), g_restore.length);
  g_restore.fd = out_;
  g_restore.termFd = in_;
  g_restore.active = 1;
  for (int sig : kEndingSignals) {
    if (DefaultHandler(sig)) {
      Install(sig, RestoreAndReraise);
      ownSignals_.push_back(sig);
    }
  }

  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return false;
  struct epoll_event ev {};
  ev.events = EPOLLIN;
  ev.data.fd = in_;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, in_, &ev) != 0) return false;
  ev.data.fd = g_winchPipe[0];
  epoll_ctl(epoll_, EPOLL_CTL_ADD, g_winchPipe[0], &ev);
  return true;
}

// curses on TERM when the terminal database has it and it can place the cursor, else on the
// first fallback type that can (no TERM under env -i or a bare launcher; a client's own name
// such as syncterm; dumb).
bool Terminal::NewScreen() {
  // Empty when `type` is in the terminal database and can place the cursor, else why not.
  // Probed without a screen: a failed newterm leaks inside curses.
  auto problem = [this](const char* type) -> std::string {
    int err = 0;
    if (setupterm(type, out_, &err) != OK) return "is not in the terminal database";
    const bool placed = cursor_address != nullptr && cursor_address != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    return placed ? std::string() : "cannot place the cursor";
  };
  auto open = [this](const char* type) {
    screen_ = newterm(type, outFile_, inFile_);
    term_ = cur_term;
    return screen_ != nullptr;
  };
  const char* env = std::getenv("TERM");
  const std::string term = !termType_.empty() ? termType_ : (env != nullptr ? env : "");
  std::string why = "TERM is not set";
  if (!term.empty()) {
    const std::string wrong = problem(term.c_str());
    if (wrong.empty()) return open(term.c_str());
    why = "TERM " + term + " " + wrong;
  }
  std::string tried;
  for (const char* type : kFallbackTerminalTypes) {
    if (problem(type).empty() && open(type)) {
      typeNote_ = why + "; using " + type;
      return true;
    }
    tried += (tried.empty() ? "" : ", ") + std::string(type);
  }
  typeNote_ = "no usable terminal (" + why + "; " + tried + " cannot be used either)";
  return false;
}

namespace {

// 8 x 16 pairs: one for each background and foreground, pair 1 + bg * 16 + fg.
void InitPairs128(bool colours16) {
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg) {
      short f = static_cast<short>(kCursesColour[fg & 7] + ((colours16 && (fg & 8)) ? 8 : 0));
      init_pair(static_cast<short>(1 + bg * 16 + fg), f, kCursesColour[bg]);
    }
}

// 8 x 8 pairs: pair 0 is the terminal's grey on black; black on black takes its slot.
void InitPairs64() {
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 8; ++fg) {
      int k = bg * 8 + fg;
      if (k == 7) continue;
      init_pair(static_cast<short>(k == 0 ? 7 : k), kCursesColour[fg], kCursesColour[bg]);
    }
}

}  // namespace

void Terminal::MakeCurrent() {
  if (screen_ == nullptr) return;
  set_curterm_sp(screen_, term_);
  set_term(screen_);
}

Terminal::~Terminal() {
  Close();
  if (goOn_) HangupOfTerminalEndsNothing(-1);
  if (screen_) {
    MakeCurrent();
    delscreen(screen_);
  }
  if (inFile_) fclose(inFile_);
  if (outFile_) fclose(outFile_);
  if (epoll_ >= 0) close(epoll_);
  for (int sig : ownSignals_) signal(sig, SIG_DFL);
  if (ownWinch_) signal(SIGWINCH, SIG_DFL);
  if (owned_ >= 0) close(owned_);
}

void Terminal::SetupColours() {
  start_color();
  colours16_ = COLORS >= 16;
  pairs128_ = COLOR_PAIRS >= 129;
  if (pairs128_) {
    InitPairs128(colours16_);
  } else if (COLOR_PAIRS >= 64) {
    InitPairs64();
  } else {
    hasColour_ = false;
  }
}

cchar_t Terminal::CellChar(const Cell& cell) const {
  int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (cell.attr & 0x80) attrs |= A_BLINK;
  if (hasColour_) {
    if (pairs128_) {
      pair = static_cast<short>(1 + bg * 16 + fg);
      if (!colours16_ && (fg & 8)) attrs |= A_BOLD;
    } else {
      int k = bg * 8 + (fg & 7);
      pair = static_cast<short>(k == 7 ? 0 : (k == 0 ? 7 : k));
      if (fg & 8) attrs |= A_BOLD;
    }
  } else {
    if (fg & 8) attrs |= A_BOLD;
    if (bg != 0) attrs |= A_REVERSE;
  }
  wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  return cc;
}

void Terminal::MouseReporting(bool on) {
  std::string s = on ? "\x1b[?1000h\x1b[?1006h" : "\x1b[?1006l\x1b[?1000l";
  fflush(outFile_);
  WriteAll(out_, s);
}

void Terminal::CheckResize() {
  char buf[64];
  bool resized = false;
  while (read(g_winchPipe[0], buf, sizeof buf) > 0) resized = true;
  if (!resized || !active_) return;
  struct winsize ws {};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  redrawAll_ = true;
  if (presented_) Draw(shown_);
}

// Grid rows dropped from the top when the terminal has fewer rows than the grid, so the
// bottom rows (the status bar) stay on screen.
int Terminal::TopRow() const { return std::max(0, kScreenRows - LINES); }

void Terminal::Draw(const Grid& grid) {
  if (redrawAll_) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  const int top = TopRow();
  const int cols = std::min(kScreenCols, COLS);
  for (int r = top + 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const Cell& cell = grid.at(c, r);
      if (!redrawAll_ && cell == shown_.at(c, r)) continue;
      cchar_t cc = CellChar(cell);
      mvwadd_wch(stdscr, r - 1 - top, c - 1, &cc);
    }
  // Cursor: start line after end line hides it; a tall shape is the very visible one.
  int mode =
      grid.cursorStart > grid.cursorEnd ? 0 : (grid.cursorEnd - grid.cursorStart >= 3 ? 2 : 1);
  bool inside = grid.cursorCol >= 1 && grid.cursorCol <= cols && grid.cursorRow > top &&
                grid.cursorRow <= kScreenRows;
  if (!inside) mode = 0;
  if (mode != cursorMode_) {
    curs_set(mode);
    cursorMode_ = mode;
  }
  if (inside) wmove(stdscr, grid.cursorRow - 1 - top, grid.cursorCol - 1);
  wnoutrefresh(stdscr);
  doupdate();
  shown_ = grid;
  presented_ = true;
  redrawAll_ = false;
}

void Terminal::Present(const Grid& grid) {
  if (!active_ || Detached()) return;
  CheckResize();
  Draw(grid);
}

void Terminal::Pump(int waitMs) {
  for (;;) {
    if (gone_) return;
    // The keys and the resize pipe in one look: a look for keys between a screen's blocks
    // costs one call.
    pollfd p[2] = {{in_, POLLIN, 0}, {g_winchPipe[0], POLLIN, 0}};
    int timeout = decoder_.Pending() ? kEscWaitMs : waitMs;
    int r = poll(p, 2, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;  // the resize signal: its pipe is read next time
      return;
    }
    if (p[1].revents != 0) CheckResize();
    if (r == 0) {
      if (decoder_.Pending()) decoder_.Timeout();
      return;
    }
    if (p[0].revents == 0) continue;  // only a resize: the wait goes on
    if (!ReadKeys()) return;
    if (!decoder_.keys.empty() || !decoder_.mice.empty()) {
      waitMs = 0;  // take what else is there, without waiting
    }
  }
}

bool Terminal::ReadKeys() {
  uint8_t buf[256];
  ssize_t n = read(in_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {  // the terminal hung up: no more keys
    gone_ = true;
    g_restore.active = 0;  // nothing to put back on it; another terminal may open
    decoder_.Timeout();
    epoll_ctl(epoll_, EPOLL_CTL_DEL, in_, nullptr);
    return false;
  }
  for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i]);
  return true;
}

bool Terminal::Ready() {
  Pump(0);
  return !decoder_.keys.empty() || (!decoder_.mice.empty() && !Detached()) || GoneReady();
}

bool Terminal::KeyReady() {
  if (decoder_.keys.empty()) Pump(0);
  return !decoder_.keys.empty() || GoneReady();
}

void Terminal::GoOnWhenGone() {
  goOn_ = true;
  HangupOfTerminalEndsNothing(in_);
}

uint8_t Terminal::ReadKey() {
  while (decoder_.keys.empty()) {
    if (gone_) throw ConsoleGone();
    Pump(-1);
  }
  uint8_t k = decoder_.keys.front();
  decoder_.keys.pop_front();
  return k;
}

std::optional<MouseEvent> Terminal::ReadMouse() {
  if (decoder_.mice.empty()) Pump(0);
  if (decoder_.mice.empty()) return std::nullopt;
  MouseEvent ev = decoder_.mice.front();
  decoder_.mice.pop_front();
  if (ev.left || ev.right) ev.row += TopRow();  // a click's cell on the grid
  return ev;
}

void Terminal::Bell() {
  if (Detached()) return;
  if (active_) {
    beep();
  } else {
    WriteAll(out_, "\a");
  }
}

void Terminal::Suspend() {
  if (!active_ || Detached()) return;
  if (mouse_) MouseReporting(false);
  def_prog_mode();
  endwin();
  active_ = false;
}

void Terminal::Resume() {
  if (active_ || closed_ || Detached()) return;
  reset_prog_mode();
  active_ = true;
  if (mouse_) MouseReporting(true);
  redrawAll_ = true;
  cursorMode_ = -2;
  if (presented_) Draw(shown_);
}

std::string Terminal::GridAsLines() const {
  // Rows up to the last one with something on it; each row without its trailing blanks.
  auto blank = [](const Cell& c) { return (c.ch == ' ' || c.ch == 0) && (c.attr & 0x70) == 0; };
  int last = 0;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c)
      if (!blank(shown_.at(c, r))) last = r;
  std::string out;
  for (int r = 1; r <= last; ++r) {
    int end = kScreenCols;
    while (end > 0 && blank(shown_.at(end, r))) --end;
    int attr = -1;
    for (int c = 1; c <= end; ++c) {
      const Cell& cell = shown_.at(c, r);
      if (cell.attr != attr) {
        attr = cell.attr;
        out += "\x1b[0";
        if (attr & 0x08) out += ";1";
        if (attr & 0x80) out += ";5";
        out += ";3" + std::to_string(kPcAnsiColour[attr & 7]) + ";4" +
               std::to_string(kPcAnsiColour[(attr >> 4) & 7]) + "m";
      }
      AppendUtf8(out, Cp437ToUnicode(cell.ch));
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

void Terminal::Close() {
  if (closed_) return;
  closed_ = true;
  if (active_) {
    MakeCurrent();
    if (mouse_) MouseReporting(false);
    curs_set(1);
    endwin();
    fflush(outFile_);
    active_ = false;
  }
  g_restore.active = 0;
  if (presented_ && !Detached()) WriteAll(out_, GridAsLines());
}

void Terminal::FinalLine(std::string_view text) {
  Close();
  if (Detached()) {  // as a headless console writes it
    WriteStandardError(Cp437ToUtf8(text) + "\n");
    return;
  }
  WriteAll(out_, Cp437ToUtf8(text) + "\r\n");
}

std::unique_ptr<Console> Open(int inFd, int outFd, int ownedFd, bool mouse, std::string* typeNote,
                              const std::string& termType = {}) {
  if (g_restore.active) {  // one terminal per process
    if (ownedFd >= 0) close(ownedFd);
    return nullptr;
  }
  auto t = std::make_unique<Terminal>(inFd, outFd, ownedFd, mouse, termType);
  const bool started = t->Start();
  if (typeNote != nullptr) *typeNote = t->TypeNote();
  if (!started) return nullptr;
  return t;
}

}  // namespace

bool StdoutIsTerminal() { return isatty(1) == 1; }
bool StdioIsTerminal() { return isatty(0) == 1 && isatty(1) == 1; }

std::unique_ptr<Console> OpenOwnTerminal(bool mouse, std::string* typeNote) {
  if (typeNote != nullptr) typeNote->clear();
  if (!StdioIsTerminal()) return nullptr;
  return Open(0, 1, -1, mouse, typeNote);
}

std::unique_ptr<Console> OpenTerminalDevice(const std::string& path, bool mouse,
                                            std::string* typeNote) {
  if (typeNote != nullptr) typeNote->clear();
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (isatty(fd) != 1) {
    close(fd);
    return nullptr;
  }
  return Open(fd, fd, fd, mouse, typeNote);
}

std::unique_ptr<Console> OpenTerminalFd(int fd, const std::string& termType,
                                        std::string* typeNote) {
  if (typeNote != nullptr) typeNote->clear();
  if (isatty(fd) != 1) {
    close(fd);
    return nullptr;
  }
  return Open(fd, fd, fd, false, typeNote, termType);
}

void NoteTerminalResized() {
  if (g_winchPipe[1] >= 0) OnWinch(SIGWINCH);
}

void RestoreTerminalNow() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  tcsetattr(g_restore.termFd, TCSAFLUSH, &g_restore.saved);
  ssize_t r = write(g_restore.fd, g_restore.sequence, g_restore.length);
  (void)r;
}

}  // namespace host
