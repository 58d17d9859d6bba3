#include "doorkit/status_bar.h"

#include <string>

#include "common/window_unit.h"
#include "doorkit/kit_text.h"
#include "doorkit/output_stage.h"
#include "doorkit/time_keeping.h"

namespace kit {
namespace {

constexpr int kBarTop = 24;
constexpr int kBarBottom = 25;

// Text from `col` on, cut at column 80.
void PutCut(Kit& k, int col, int row, uint8_t attr, std::string_view text) {
  qvl::PutText(k.Screen, col, row, attr, text.substr(0, static_cast<size_t>(81 - col)));
}

std::string CallerLine(const KitState& s) {
  std::string line = ProperName(s.UserName) + " From " + ProperName(s.UserCity);
  if (s.LocalMode) return line + " on in Local Mode";
  return line + " on at " + ProperName(s.BaudText);
}

std::string OnOff(bool on) { return on ? "ON" : "OFF"; }

// The board type the drop files show: the EXITINFO.BBS form, or the other drop file read.
std::string BoardType(const KitState& s) {
  switch (s.Drop) {
    case DropKind::kDoor32: return "DOOR32.SYS";
    case DropKind::kDoorSys: return "DOOR.SYS";
    case DropKind::kDorinfo: break;
  }
  return s.QuickFormat ? "QuickBBS" : "RemoteAccess";
}

void ClearLocalScreen(Kit& k) {
  qvl::BlankRect(k.Screen, 1, 1, host::kScreenCols, host::kScreenRows, 7, 0);
  qvl::MoveCursor(k.Screen, 1, 1);
}

}  // namespace

void DrawStatusBar(Kit& k) {
  const auto& s = k.State;
  SyncBottomRow(k);
  // The fast writes leave the cursor where it is.
  qvl::DrawPanel(k.Screen, 1, kBarTop, host::kScreenCols, kBarBottom, 0, 7, 0);
  PutCut(k, 2, kBarTop, kStatusAttr, s.StatusLine1.empty() ? CallerLine(s) : s.StatusLine1);
  if (!s.StatusLine2.empty()) {
    PutCut(k, 2, kBarBottom, kStatusAttr, s.StatusLine2);
  } else {
    PutCut(k, 2, kBarBottom, kStatusAttr, "Security: " + std::to_string(s.Security));
    PutCut(k, 20, kBarBottom, kStatusAttr, "Time: " + std::to_string(s.TimeLeft) + " Mins");
    PutCut(k, 38, kBarBottom, kStatusAttr, "[Line " + std::to_string(s.Node) + "]");
    PutCut(k, 49, kBarBottom, kStatusAttr, s.Graphics ? "[Graphics]" : "          ");
    if (!s.StatusHint.empty()) PutCut(k, 61, kBarBottom, kStatusAttr, s.StatusHint.substr(0, 20));
  }
  if (k.Hooks.StatusDrawn) k.Hooks.StatusDrawn(k);
}

void KeepAboveStatusBar(Kit& k) {
  SyncBottomRow(k);
  k.Ansi.KeepAbove(kLastTextRow);
}

void ShowCallerInfo(Kit& k) {
  const auto& s = k.State;
  auto& w = k.Screen;
  const uint8_t white = qvl::ColorAttr(15, 0);
  const uint8_t label = qvl::ColorAttr(14, 0);
  const uint8_t value = qvl::ColorAttr(2, 0);
  ClearLocalScreen(k);
  qvl::GrowPanel(w, 1, 2, 79, 14, 15, 0, 2);
  qvl::PutText(w, 5, 2, white, "\xB9");
  qvl::PutText(w, 6, 2, qvl::ColorAttr(12, 0), " Lintel 2.71 SE ");
  qvl::PutText(w, 22, 2, white, "\xCC");
  std::string baud = s.BaudText.substr(0, s.BaudText.find(' '));
  baud = baud.substr(0, 6);
  const std::string left[9][2] = {
      {"User:", s.UserName},
      {"Location:", s.UserCity},
      {"Baud:", baud},
      {"Security:", std::to_string(s.Security)},
      {"Time:", std::to_string(s.TimeLeft)},
      {"A-Flags:", s.FlagText[0]},
      {"B-Flags:", s.FlagText[1]},
      {"C-Flags:", s.FlagText[2]},
      {"D-Flags:", s.FlagText[3]},
  };
  const std::string right[9][2] = {
      {"BBS Type:", BoardType(s)},           {"Buffers:", OnOff(s.OutBuffered)},
      {"Sysop Keys:", OnOff(s.SysopKeysOn)}, {"User Keys:", OnOff(s.UserKeysOn)},
      {"Local Mode:", OnOff(s.LocalMode)},   {"Exit Path:", s.DropPath},
      {"Start Time:", s.RunStartTime},       {"Start Date:", s.RunStartDate},
      {"Node:", std::to_string(s.Node)},
  };
  // Values stop inside the frame: the left column before the right labels, the right one
  // before the frame's right edge.
  for (int i = 0; i < 9; ++i) {
    const int row = 4 + i;
    qvl::PutText(w, 3, row, label, left[i][0]);
    qvl::PutText(w, 13, row, value, left[i][1].substr(0, 28));
    qvl::PutText(w, 42, row, label, right[i][0]);
    qvl::PutText(w, 54, row, value, right[i][1].substr(0, 25));
  }
  qvl::PutText(w, 3, 13, label, s.PanelNote.substr(0, 76));
  // Half a second for the sysop to read it; a headless console shows nothing, so it goes on.
  if (!k.Console.Headless()) Delay(k, 500);
  ClearLocalScreen(k);
}

void InstallDisplayHooks(Kit& k) {
  k.Hooks.ShowCallerInfo = ShowCallerInfo;
  k.Hooks.DrawStatusBar = DrawStatusBar;
}

}  // namespace kit
