#include "analyzer/screen_report.h"

#include "common/strings.h"

namespace qvl::analyzer {

namespace {
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kClearScreen = "\x1b[2J";
constexpr const char* kClearToEol = "\x1b[K";
}  // namespace

void ScreenReport::Title() {
  con_.Write(kClearScreen);
  CursorHide(w_);
  OpenWindow(w_, 1, 1, 80, 4, 15, 1, 1);
  WriteCentred(w_, 2, 14, 1, kTitle);
  Present(w_);
  lastPresent_ = clock_.Ms();
}

// Each line clears what is left of a longer line of the subscriber before.
void ScreenReport::ReportLines(const std::string& first, const std::string& second) {
  con_.SetAttr(ColorAttr(2, 0));
  con_.Write("\r\n\r\n\r\n\r\n");
  MoveCursor(w_, 6, 6);
  con_.Write(VisibleControls(first));
  con_.Write(kClearToEol);
  con_.Write(kLineEnd);
  MoveCursor(w_, 6, 7);
  con_.Write(VisibleControls(second));
  con_.Write(kClearToEol);
  con_.Write(kLineEnd);
  con_.Write(kLineEnd);
  PresentSometimes();
}

void ScreenReport::Expired(const LogEntry& e) { ReportLines(RecordLine(e), DatesLine(e)); }

void ScreenReport::NotFound(const std::string& name) { ReportLines(NotFoundLine(name), ""); }

void ScreenReport::CommandFailed(const LogEntry& e, const std::string& why) {
  ReportLines(RecordLine(e), CommandFailedLine(why));
  errorLines_.push_back(CommandFailedError(e, why));
}

void ScreenReport::PresentSometimes() {
  const int64_t now = clock_.Ms();
  if (now - lastPresent_ < kPresentMs) return;
  Present(w_);
  lastPresent_ = now;
}

void ScreenReport::Finish() {
  CursorNormalShape(w_);
  Present(w_);
}

}  // namespace qvl::analyzer
