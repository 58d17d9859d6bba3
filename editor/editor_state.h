// The editor's state for one run: the screen, the field-entry settings, the open
// subscription file, the selected record and its shown copies, and the host services.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ra_files.h"
#include "common/subscription_file.h"
#include "common/window_unit.h"
#include "editor/field_input.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/env.h"
#include "host/syslog.h"

namespace qvl::editor {

struct EditorState {
  // Host services (not owned).
  host::Console* console = nullptr;
  host::Clock* clock = nullptr;
  const host::Env* env = nullptr;
  host::EventLog* log = nullptr;  // the system log of saves, adds and the rebuild; may be null
  std::string dir = ".";          // where UserData.Dat and UserData.$$$ live

  WindowUnit win;
  FieldUnit fields;
  uint8_t TextAttr = 0x07;  // colour of console writes (background * 16 + foreground)

  std::optional<SubscriptionFile> file;  // UserData.Dat while open
  SubscriptionRecord RecordBuffer;
  int16_t Selected = -1;  // -1: no record selected (the file holds none)
  int16_t RecordCount = 0;
  std::string ShownName;
  std::string ShownStart;
  std::string ShownEnd;
  int16_t ShownDays = 0;
  std::string SearchText;
  bool QuitRequested = false;
  SystemConfig config;  // UserFileDir1 and UserFileDir2
  // Lines for standard error once the terminal is given back: a CONFIG.RA or USERS.BBS the
  // editor did not find, each told once.
  std::vector<std::string> notes;
};

// Keeps a line for standard error (once).
void Note(EditorState& ed, const std::string& line);

// Loads the shown fields from `rec`; with `slashes`, every '-' of the start becomes '/'.
void LoadShown(EditorState& ed, const SubscriptionRecord& rec, bool slashes);
// Shown fields empty: nothing is selected.
void ClearShown(EditorState& ed);
// The open file's position in records (0 when it is closed).
int64_t FilePosition(const EditorState& ed);
void CloseFile(EditorState& ed);

}  // namespace qvl::editor
