#include "door/sysop.h"

#include "common/exit.h"
#include "common/window_unit.h"
#include "door/menu.h"
#include "door/node_report.h"
#include "doorkit/door_kit.h"
#include "host/process.h"

namespace door {

namespace {

// One ring of the page: two tones, a pause, two tones (each pair one bell here).
constexpr int kTonePairMs = 2 * 149;
constexpr int kRingPauseMs = 300;
constexpr int kRings = 15;

void Tone(kit::Kit& k) {
  kit::FlushOutput(k);
  qvl::Present(k.Screen);
  k.Console.Bell();
  k.Clock.Sleep(kTonePairMs);
}

}  // namespace

std::string KeyHelpText() {
  return std::string(" ALT (H)angup  (J)ump to Dos  (C)hat (") + '\x18' + ") + Time (" + '\x19' +
         ") - Time ";
}

std::string WatchedKeyHelpText() {
  return std::string(" ALT (H)angup  (C)hat  (D)etach  (") + '\x18' + ") + Time (" + '\x19' +
         ") - Time   no shell here";
}

void HangUp(Door& d) {
  OperationMark mark(d, kOpSysop);
  kit::Kit& k = d.Kit;
  kit::LowerDtr(k);
  kit::Delay(k, 700);
  kit::RaiseDtr(k);
  ClearLocalScreen(k);
  qvl::Halt(0);
}

void ShellToDos(Door& d) {
  {
    OperationMark mark(d, kOpSysop);
    kit::Kit& k = d.Kit;
    kit::PrintLn(k, 0, 14, 0, " One Moment the Sysop Shelled to DOS");
    const auto program = host::ShellProgram(k.Env);
    if (program && d.RunShell && !k.Console.Headless()) {
      kit::FlushOutput(k);
      qvl::Present(k.Screen);
      k.Console.Suspend();
      d.RunShell(*program, " Type EXIT to Return to Door \r\n");
      k.Console.Resume();
      qvl::Present(k.Screen);
    }
    kit::PrintLn(k, 0, 14, 0, " Ok I'm Back you can Continue On");
    kit::DrawStatusBar(k);
  }
  throw MenuRestart{};
}

void SysopChat(Door& d) {
  {
    OperationMark mark(d, kOpSysop);
    kit::Kit& k = d.Kit;
    ReportDoing(d, kDoingChat);
    kit::ClearScreen(k);
    kit::Print(k, 0, 13, 0, "");
    kit::LocalWrite(k, "Type END to exit\r\n");
    kit::NewLine(k);
    k.State.WrapText.clear();
    while (kit::InputLine(k, 77, 8, 14) != "END") {
    }
  }
  throw MenuRestart{};
}

void PageSysop(Door& d) {
  OperationMark mark(d, kOpSysop);
  kit::Kit& k = d.Kit;
  ReportDoing(d, kDoingPage);
  kit::PrintLn(k, 0, 11, 0, " Paging Sysop .... Press SPACE to Abort");
  for (int ring = 1; ring <= kRings; ++ring) {
    const int color = 2 + (ring - 1) % 6;
    kit::Print(k, 0, color, 0, " " + std::to_string(kRings - ring));
    kit::CheckSignals(k);
    Tone(k);
    k.Clock.Sleep(kRingPauseMs);
    Tone(k);
    if (ring < kRings && kit::LocalKeyReady(k)) return;  // the key stays for the next read
  }
  kit::NewLine(k);
  kit::PrintLn(k, 0, 14, 0, " Looks likes " + SysopPageName(d) + " Isn't Around");
  kit::Delay(k, 1000);
}

void ShowKeyHelp(Door& d) {
  d.Kit.State.StatusLine2 = d.Kit.Console.Watched() ? WatchedKeyHelpText() : KeyHelpText();
  kit::DrawStatusBar(d.Kit);
}

void HideKeyHelp(Door& d) {
  d.Kit.State.StatusLine2.clear();
  kit::DrawStatusBar(d.Kit);
}

}  // namespace door
