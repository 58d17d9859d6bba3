#include "doorkit/show_file.h"

#include <optional>

#include "common/exit.h"
#include "doorkit/drop_choice.h"
#include "doorkit/drop_files.h"
#include "doorkit/fossil.h"
#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/output_stage.h"
#include "doorkit/screen_codes.h"
#include "doorkit/screen_output.h"
#include "doorkit/screen_values.h"
#include "doorkit/status_bar.h"
#include "host/ascii.h"
#include "host/files.h"
#include "host/paths.h"

namespace kit {
namespace {

constexpr char kEnter = host::ascii::kCr;
constexpr int kExitNoExitInfo = 4;
// The longest piece a code puts in its place; longer values are cut.
constexpr size_t kPieceMax = 80;

// The host file for a DOS-style name when DosFileExists says it exists: one look-up for the
// names DosFileExists takes whole, two for longer ones (it looks at their first 79 only).
std::optional<std::string> ExistingFile(const Kit& k, const std::string& dosName) {
  if (dosName.size() >= 80 && !DosFileExists(k, dosName)) return std::nullopt;
  return ExistingKitPath(k.Env, dosName);
}

void RefreshExitInfo(Kit& k) {
  if (k.State.Drop != DropKind::kDorinfo) return;  // the image built from the drop file
  const std::string name = k.State.DropPath + "exitinfo.bbs";
  const auto path = ExistingFile(k, name);
  if (!path) qvl::Halt(kExitNoExitInfo);
  auto file = host::RecordFile::Open(*path, kExitInfoSize, host::OpenMode::ReadOnly);
  file.Read(0, k.State.ExitInfo);
}

// How a screen is shown: its colours and paging (ShowFile's arguments, in range).
struct Look {
  int textColor = 0;    // 0: the colour is left alone
  int pauseMode = 0;    // 0 none, 1 "---PAUSED---", 2 "More? (Y,n) "
  int promptColor = 0;  // 0: no paging
};

Look InRange(int textColor, int pauseMode, int promptColor) {
  auto in = [](int v, int most) { return v < 0 || v > most ? 0 : v; };
  return {in(textColor, 15), in(pauseMode, 2), in(promptColor, 15)};
}

// The screen's file: the name (upper case, in Dir) and, when it was found, its host path.
struct ScreenFile {
  std::string name;
  std::optional<std::string> path;
};

// NAME.ANS for a caller with graphics when it exists, NAME.ASC otherwise; a name that has
// a dot anywhere is taken as it is. An ANSI screen brings its own colours and is never
// paged, so it turns the look off.
ScreenFile ChooseFile(const Kit& k, std::string_view name, std::string_view dir, Look& look) {
  ScreenFile f{std::string(name), std::nullopt};
  if (!dir.empty()) {
    std::string d(dir);
    if (d.back() != '\\') d += '\\';
    f.name = d + f.name;
  }
  f.name = UpperString(f.name);
  if (f.name.find('.') == std::string::npos) {
    std::string ext = ".ASC";
    if (k.State.Graphics && (f.path = ExistingFile(k, f.name + ".ANS"))) {
      ext = ".ANS";
      look = Look{};
    }
    f.name += ext;
  }
  if (!f.path) f.path = ExistingKitPath(k.Env, f.name);
  if (f.path && !host::IsRegularFile(*f.path)) f.path.reset();
  return f;
}

// The prompt after a page; true when the display ends here (an abort key, or "N").
bool PageBreak(Kit& k, ScreenOutput& out, const Look& look) {
  if (look.pauseMode == 0) return false;
  if (out.Watch()) return true;
  const auto& s = k.State;
  if (look.pauseMode == 1) {
    if (s.StatusBarOn) KeepAboveStatusBar(k);
    SetColor(k, 0, look.promptColor, 0);
    PauseKey(k, "---PAUSED---", look.promptColor);
  } else {
    SetColor(k, 0, look.promptColor, 0);
    Print(k, 0, look.promptColor, 0, "More? (Y,n) ");
    char key = 0;
    do {
      key = UpperKey(GetKey(k));
      if (key == kEnter && !s.Keys.ExtendedKey()) key = 'Y';
    } while (s.Keys.ExtendedKey() || (key != 'Y' && key != 'N'));
    for (int e = 0; e < 12; ++e) EraseChar(k, ' ');
    if (look.textColor != 0) SetColor(k, 0, look.textColor, 0);
    return key == 'N';
  }
  if (look.textColor != 0) SetColor(k, 0, look.textColor, 0);
  return false;
}

// What a data code puts in its place (nothing when the file ends before its letter).
std::string_view DataValue(const Kit& k, const ScreenToken& t, std::string& value) {
  value.clear();
  if (t.hasLetter) {
    value = t.kind == ScreenToken::Kind::kCallerData ? CtrlFValue(k, t.letter)
                                                     : CtrlKValue(k, t.letter);
  }
  return std::string_view(value).substr(0, kPieceMax);
}

// One screen's display: the output and the line count for paging.
struct Display {
  Display(Kit& kit, const Look& how) : k(kit), look(how), out(kit) {}

  Kit& k;
  const Look& look;
  ScreenOutput out;
  unsigned lineCount = 0;
  std::string value;  // the last data code's value

  // Carries out one token; true when an abort key or the "N" answer stopped the screen.
  bool Do(const ScreenToken& t) {
    switch (t.kind) {
      case ScreenToken::Kind::kText: return out.Write(t.bytes, true);
      case ScreenToken::Kind::kLineEnd:
        if (out.Write(t.bytes, true)) return true;
        return ++lineCount % k.State.PageLength == 0 && PageBreak(k, out, look);
      case ScreenToken::Kind::kClearScreen:
        if (out.Push()) return true;
        ClearScreen(k);
        return false;
      case ScreenToken::Kind::kWaitEnter:
        if (out.Watch()) return true;
        while (GetKey(k) != kEnter) {
        }
        return false;
      case ScreenToken::Kind::kCallerData:
      case ScreenToken::Kind::kSystemData: return out.Write(DataValue(k, t, value), false);
    }
    return false;
  }
};

// Sends the screen's bytes; false when an abort key or the "N" answer stopped it.
bool Show(Kit& k, std::string_view data, const Look& look) {
  Display d(k, look);
  if (d.out.Watch()) return false;  // an abort key typed before the screen: none of it
  if (look.textColor != 0) SetColor(k, 0, look.textColor, 0);
  const bool paging = look.promptColor != 0 && k.State.PageLength != 0;
  ScreenCodes codes(data, paging, d.out.LineWrites());
  while (!codes.Done()) {
    if (d.Do(codes.Next(d.out.Room()))) return false;
  }
  return !d.out.Watch();
}

}  // namespace

void ShowFile(Kit& k, int textColor, int pauseMode, int promptColor, std::string_view name,
              std::string_view dir) {
  if (k.State.StatusBarOn) DrawStatusBar(k);
  FlushOutput(k);  // what came before (the menu key's echo) leaves while the file is read
  Look look = InRange(textColor, pauseMode, promptColor);
  RefreshExitInfo(k);
  const ScreenFile file = ChooseFile(k, name, dir, look);
  if (!file.path) {
    Print(k, 0, 1, 0, "ShowFile Error: missing file: ");
    PrintLn(k, 0, 5, 0, file.name);
    return;
  }
  const host::FileBytes bytes = host::ReadFileBytes(*file.path);
  if (Show(k, bytes.View(), look) && k.State.StatusBarOn) DrawStatusBar(k);
}

}  // namespace kit
