#include "door/menu.h"

#include "common/strings.h"
#include "common/window_unit.h"
#include "door/node_report.h"
#include "door/signup.h"
#include "door/sysop.h"
#include "doorkit/door_kit.h"

namespace door {

namespace {

constexpr const char* kMenuKeys = "ABCHPS";

bool IsMenuKey(char c) {
  for (const char* p = kMenuKeys; *p != 0; ++p) {
    if (*p == c) return true;
  }
  return false;
}

// Reads keys until one of the menu set (either case); extended keys never count.
char ReadMenuKey(kit::Kit& k) {
  for (;;) {
    const char key = kit::UpperKey(kit::GetKey(k));
    if (!k.State.Keys.ExtendedKey() && IsMenuKey(key)) return key;
  }
}

void MenuChoice(Door& d) {
  kit::Kit& k = d.Kit;
  ReportDoing(d, kDoingMenu);
  DrawMenu(d);
  kit::SetAbortKeys(k, true, kMenuKeys);
  const char key = ReadMenuKey(k);
  kit::PrintLn(k, 0, 15, 0, std::string(1, key));
  switch (key) {
    case 'A':
      ReportDoing(d, std::string(kDoingScreen) + "Disclaim");
      ClearLocalScreen(k);
      kit::ShowFile(k, 15, 2, 11, "Disclaim", "");
      d.State.DisclaimerRead = true;
      break;
    case 'B':
      ReportDoing(d, std::string(kDoingScreen) + "Regs");
      ClearLocalScreen(k);
      kit::ShowFile(k, 15, 2, 11, "Regs", "");
      d.State.RulesRead = true;
      break;
    case 'C': Questionnaire(d); break;
    case 'H':
      if (kit::AskYesNo(k, " Are Out Sure ? ", 2) == 'Y') {
        d.State.Ending = "the caller hung up";
        HangUp(d);
      }
      break;
    case 'P': PageSysop(d); break;
    default:  // S: the menu is drawn again
      break;
  }
}

}  // namespace

std::string MenuTitle() { return qvl::CenterString("Quorval Service", 79, ' '); }

void DrawMenu(Door& d) {
  kit::Kit& k = d.Kit;
  kit::AbortablePage page(k);  // a menu key typed ahead skips the rest of the menu
  kit::ClearScreen(k);
  kit::PrintLn(k, 1, 14, 0, MenuTitle());
  kit::PrintLn(k, 0, 11, 0, "");
  kit::PrintLn(k, 0, 11, 0, "              Welcome to the Quorval Door ");
  kit::NewLine(k);
  kit::PrintLn(k, 0, 14, 0, std::string(32, ' ') + d.State.SystemName);
  kit::NewLine(k);
  kit::PrintLn(k, 0, 11, 0, "                        In order to Become a Member of ");
  kit::NewLine(k);
  kit::PrintLn(k, 0, 15, 0, std::string(30, ' ') + k.State.BbsName);
  kit::NewLine(k);
  kit::PrintLn(k, 0, 11, 0, "                   You Must complete the Below listed Items ");
  kit::PrintLn(k, 0, 11, 0, "");
  kit::PrintLn(k, 0, 10, 0, "                   A: Read the Disclaimer       ");
  kit::PrintLn(k, 0, 10, 0, "                   B: Read the Rules and Regulations ");
  kit::PrintLn(k, 0, 10, 0, "                   C: Answer the Questionnaire  ");
  kit::NewLine(k);
  kit::PrintLn(k, 0, 13, 0, "                   H: Hang Up ");
  kit::NewLine(k);
  kit::NewLine(k);
  kit::Print(k, 0, 14, 0, "Enter your choice: " + k.State.UserFirst + " ");
}

void ClearLocalScreen(kit::Kit& k) {
  const int last = k.State.StatusBarOn ? kit::kLastTextRow : host::kScreenRows;
  const std::string blanks(host::kScreenCols, ' ');
  for (int row = 1; row <= last; ++row) qvl::PutText(k.Screen, 1, row, 0x07, blanks);
  qvl::MoveCursor(k.Screen, 1, 1);
}

void SubscriptionMenu(Door& d) {
  for (;;) {
    d.Kit.Operation = kOpMenu;
    try {
      MenuChoice(d);
    } catch (const MenuRestart&) {
      // The shell or the chat ended: the menu starts again at its top.
    }
  }
}

}  // namespace door
