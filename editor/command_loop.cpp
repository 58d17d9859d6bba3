#include "editor/command_loop.h"

#include <vector>

#include "common/dates.h"
#include "common/exit.h"
#include "common/strings.h"
#include "editor/crt.h"
#include "editor/record_edit.h"
#include "editor/views.h"

namespace qvl::editor {

void SelectByName(EditorState& ed) {
  ClrScr(ed);
  ed.SearchText.clear();
  OpenWindow(ed.win, 1, 1, 80, 4, 11, 1, 1);
  WriteCentred(ed.win, 2, 14, 1, kEditorTitle);
  WriteText(ed.win, 3, 10, 14, 0, " Enter The Name or Partial Name of the User you wish to Edit");
  WriteText(ed.win, 3, 11, 14, 0, " Or Press return to go to end of Database ");
  EditUpper(ed.win, ed.fields, 3, 14, 35, "", 0, ed.SearchText);

  ed.file = SubscriptionFile::TryOpen(host::OpenMode::ReadWrite, ed.dir);
  if (!ed.file) {
    Present(ed.win);
    ed.console->FinalLine(kNotFoundLine);
    Halt(103);
  }
  const int64_t count = ed.file->Count();
  ed.RecordCount = static_cast<int16_t>(std::min(count, kMaxSubscriptionRecords));
  std::vector<SubscriptionRecord> all;
  try {
    all = ed.file->ReadAll();
  } catch (const host::FileError& e) {
    // Not an empty file: nothing is shown that could be saved over a record.
    Present(ed.win);
    ed.console->FinalLine(std::string(kUnreadableLine) + e.what());
    Halt(103);
  }
  ClearShown(ed);
  int64_t read = 0;
  for (const SubscriptionRecord& rec : all) {
    ++read;
    LoadShown(ed, rec, true);
    // What is typed comes upper-cased; names are stored in any case ("Bob Miller").
    const std::string name = UpperString(ed.ShownName);
    const bool match = (!ed.SearchText.empty() && name.find(ed.SearchText) != std::string::npos) ||
                       name == ed.SearchText;
    if (match || read >= ed.RecordCount) break;
  }
  ed.Selected = static_cast<int16_t>(read - 1);
  ed.file->Seek(read);
}

namespace {

void DrawSelectedScreen(EditorState& ed) {
  DrawBanner(ed);
  OpenWindow(ed.win, 1, 9, 55, 16, 1, 0, 2);
  ed.TextAttr = 0;
  TextColor(ed, 14);
  GotoXY(ed, 1, 7);
  Write(ed, "Record number " + IntToStr(static_cast<int32_t>(FilePosition(ed))) + " out of " +
                IntToStr(ed.RecordCount) + " in UserDataBase");
  WriteText(ed.win, 15, 9, 15, 0, "  Currently Selected User  ");
  TextColor(ed, 11);
  GotoXY(ed, 3, 11);
  WriteLn(ed, "1: Name            " + ed.ShownName);
  GotoXY(ed, 3, 12);
  WriteLn(ed, "2: Start Date      " + ed.ShownStart);
  GotoXY(ed, 3, 13);
  WriteLn(ed, "3: Account Length  " + IntToStr(ed.ShownDays));
  GotoXY(ed, 3, 14);
  WriteLn(ed, "4: Expiration Date " + ed.ShownEnd);
  WriteText(ed.win, 59, 9, 15, 0, " Other Options ");
  WriteText(ed.win, 57, 11, 13, 0, "P: Page DataBase ");
  WriteText(ed.win, 57, 12, 13, 0, "T: TODAYS Expirations ");
  WriteText(ed.win, 57, 13, 13, 0, "A: Add User ");
  WriteText(ed.win, 57, 14, 13, 0, "S: Save Changes");
  WriteText(ed.win, 57, 15, 13, 0, "N: Search For New Name ");
  WriteText(ed.win, 1, 17, 15, 0, "Press Q to QUIT");
  TextColor(ed, 14);
  GotoXY(ed, 1, 19);
  Write(ed, "Edit which Field  ");
}

}  // namespace

void CommandLoop(EditorState& ed) {
  ed.fields.FieldCursorHome = true;
  ed.fields.FieldRightAlign = true;
  for (;;) {
    DrawSelectedScreen(ed);
    switch (ReadChar(ed)) {
      case '1': EditSelectedField(ed, 1); break;
      case '2': EditSelectedField(ed, 2); break;
      case '3': EditSelectedField(ed, 3); break;
      case '4': EditSelectedField(ed, 4); break;
      case 'P':
      case 'p':
        CloseFile(ed);
        SaveSelected(ed);
        PageDatabase(ed);
        break;
      case 'T':
      case 't':
        CloseFile(ed);
        SaveSelected(ed);
        ListExpired(ed);
        break;
      case 'A':
      case 'a': AddSubscriber(ed); break;
      case 'S':
      case 's':
        CloseFile(ed);
        SaveSelected(ed);
        break;
      case 'N':
      case 'n': CloseFile(ed); return;
      case 'Q':
      case 'q':
        CloseFile(ed);
        SaveSelected(ed);
        ed.QuitRequested = true;
        return;
      default: break;
    }
  }
}

}  // namespace qvl::editor
