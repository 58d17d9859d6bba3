// qvledit: the sysop's editor of UserData.Dat on the local terminal.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit.h"
#include "common/strings.h"
#include "editor/editor_main.h"
#include "host/env.h"
#include "host/locale.h"
#include "host/signals.h"
#include "host/syslog.h"
#include "host/system_clock.h"
#include "host/terminal.h"

namespace {

// Exit code when there is no terminal to edit on, or it went away.
constexpr int kNoUsableTerminal = 1;

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      std::cout << qvl::editor::EditorUsage();
      return 0;
    }
    if (arg == "--version") {
      std::cout << "qvledit " << QVL_VERSION << "\n";
      return 0;
    }
  }
  host::ProcessEnv env;
  host::SystemClock clock;
  host::FailWritesInsteadOfSignals();  // a save past the size limit is a write error
  // The editor's field entry takes mouse reports (buttons and the wheel), as its key reader
  // expects; most terminals still select text with Shift held.
  std::string typeNote;
  std::unique_ptr<host::Console> console = host::OpenOwnTerminal(/*mouse=*/true, &typeNote);
  if (!console) {
    std::cerr << "qvledit: "
              << (host::StdioIsTerminal() ? typeNote
                                          : "standard input and output must be a terminal")
              << "\n";
    return kNoUsableTerminal;
  }
  auto ed = std::make_unique<qvl::editor::EditorState>();
  ed->console = console.get();
  ed->clock = &clock;
  ed->env = &env;
  const auto eventLog = host::OpenEventLog(env, "qvledit");
  ed->log = eventLog.get();
  int code = 0;
  std::string fault;
  try {
    qvl::editor::EditorMain(*ed);
  } catch (const qvl::ProgramExit& e) {
    code = e.code;
  } catch (const host::ConsoleGone& e) {
    fault = std::string("no usable terminal: ") + e.what();
    code = kNoUsableTerminal;
  } catch (const std::exception& e) {
    fault = e.what();
    code = 1;
  }
  const std::vector<std::string> notes = ed->notes;
  ed.reset();
  console.reset();  // restores the terminal; final lines stay below the screen
  const bool utf8 = host::Utf8Locale(env);
  if (!typeNote.empty()) std::cerr << "qvledit: " << qvl::VisibleText(typeNote, utf8) << "\n";
  for (const auto& line : notes) std::cerr << qvl::VisibleText(line, utf8) << "\n";
  if (!fault.empty()) std::cerr << "qvledit: " << qvl::VisibleText(fault, utf8) << "\n";
  return code;
}
