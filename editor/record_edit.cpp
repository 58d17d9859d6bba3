#include "editor/record_edit.h"

#include <algorithm>

#include "common/dates.h"
#include "common/strings.h"
#include "editor/crt.h"
#include "editor/field_input.h"
#include "editor/journal.h"
#include "host/errors.h"

namespace qvl::editor {

namespace {

constexpr int kFieldCol = 19, kFieldRow = 19;

int GrowWidth(const std::string& text) { return std::min(static_cast<int>(text.size()) + 1, 255); }

// Reopens UserData.Dat positioned at `pos` (the file stays closed when it cannot be opened).
void Reopen(EditorState& ed, int64_t pos) {
  ed.file = SubscriptionFile::TryOpen(host::OpenMode::ReadWrite, ed.dir);
  if (ed.file) ed.file->Seek(pos);
}

}  // namespace

void EditSelectedField(EditorState& ed, int which) {
  switch (which) {
    case 1:
      EditUpper(ed.win, ed.fields, kFieldCol, kFieldRow, GrowWidth(ed.ShownName), "", 0,
                ed.ShownName);
      break;
    case 2:
      EditText(ed.win, ed.fields, kFieldCol, kFieldRow, GrowWidth(ed.ShownStart), "", 0,
               ed.ShownStart);
      ed.ShownEnd = AddDaysToDate(ed.ShownStart, 1, ed.ShownDays);
      break;
    case 3:
      EditInteger(ed.win, ed.fields, kFieldCol, kFieldRow, 3, "", 0, ed.ShownDays, 0, 0);
      ed.ShownEnd = AddDaysToDate(ed.ShownStart, 1, ed.ShownDays);
      break;
    case 4:
      EditText(ed.win, ed.fields, kFieldCol, kFieldRow, GrowWidth(ed.ShownEnd), "", 0, ed.ShownEnd);
      break;
    default: return;
  }
  ClrScr(ed);
}

namespace {

// A change that did not reach the file is never passed over in silence: the sysop sees why
// on the bottom row until a key is pressed.
void ReportNotSaved(EditorState& ed, const std::string& why) {
  Journal(ed, "not saved: " + why);
  ShowMessage(ed.win, ed.fields, 25, " Not saved: " + why + " - press any key ");
}

}  // namespace

void SaveSelected(EditorState& ed) {
  CloseFile(ed);
  int error = 0;
  auto file = SubscriptionFile::TryOpen(host::OpenMode::ReadWrite, ed.dir, &error);
  if (!file) {
    ReportNotSaved(ed, host::FileError(error, kSubscriptionFileName).what());
    return;
  }
  try {
    if (ed.Selected >= 0 && ed.Selected < file->Count()) {
      // Re-read under the record's lock so only the four shown fields change.
      host::RecordLock lock = file->File().LockRecord(ed.Selected);
      const std::vector<uint8_t> old = file->File().Read(ed.Selected);
      SubscriptionRecord rec = DecodeSubscription(old);
      const SubscriptionRecord before = rec;
      rec.SubscriberName = ed.ShownName.substr(0, kSubscriberNameMax);
      rec.SubscriptionStart = ed.ShownStart.substr(0, kDateTextMax);
      rec.SubscriptionEnd = ed.ShownEnd.substr(0, kDateTextMax);
      rec.SubscriptionDays = ed.ShownDays;
      file->Rewrite(ed.Selected, rec);
      try {
        file->File().Sync();  // saved only once it is on disk
      } catch (const host::FileError&) {
        file->File().Write(ed.Selected, old);  // "Not saved" leaves the record as it was
        throw;
      }
      if (rec != before)
        Journal(ed, "record " + std::to_string(ed.Selected + 1) + " saved: " + JournalFields(rec));
      ed.RecordBuffer = rec;
    }
    file->Close();
  } catch (const host::FileError& e) {
    ReportNotSaved(ed, e.what());
  }
  file.reset();
  Reopen(ed, ed.Selected + 1);
}

void AddSubscriber(EditorState& ed) {
  WindowUnit& w = ed.win;
  OpenWindow(w, 23, 16, 80, 23, 1, 0, 1);
  std::string name;
  EditText(w, ed.fields, 25, 18, 35, "Enter Users Name  ", 0, name);
  if (name.empty()) return;
  std::string start = kDateTemplate;
  EditText(w, ed.fields, 25, 19, 8, "Enter Users Start Date  ", 0, start);
  if (start == kDateTemplate) return;
  int16_t days = 0;
  EditInteger(w, ed.fields, 25, 20, 3, "Enter Subscription Length   ", 0, days, 0, 0);
  std::string end = AddDaysToDate(start, 1, days);
  EditText(w, ed.fields, 25, 21, 8, "Users Expiration Date is - Correct if Needed ", 0, end);

  auto users = OpenUserFile(ed.config, *ed.env);
  if (!users) {  // a board whose users are kept elsewhere
    const std::string line = UserFileNotFoundLine(ed.config, *ed.env);
    ShowMessage(w, ed.fields, 25, " " + line.substr(0, 78) + " ");
    Note(ed, "qvledit: " + line);
    return;
  }
  std::optional<int64_t> found;
  try {
    found = FindUsersRecord(*users, name);
  } catch (const host::FileError& e) {  // not a name missing from the file: say what failed
    const std::string why = host::DosErrorText(e.Code()) + ", error " + std::to_string(e.Code());
    ShowMessage(w, ed.fields, 25, " Users.BBS could not be read (" + why + ") - ABORTING ");
    Note(ed, std::string("qvledit: Users.BBS could not be read: ") + e.what());
    return;
  }
  if (!found) {
    GotoXY(ed, 25, 18);
    ed.TextAttr = ColorAttr(14, 0);
    WriteLn(ed, kAddNotFoundLine);
    Present(w);
    ed.clock->Sleep(1000);
    return;
  }
  SubscriptionRecord rec;
  rec.SubscriberName = UpperString(name).substr(0, kSubscriberNameMax);
  rec.UsersRecordNo = static_cast<uint16_t>(*found);
  rec.SignupSecurity = 0;
  rec.SubscriptionStart = start.substr(0, kDateTextMax);
  rec.SubscriptionEnd = end.substr(0, kDateTextMax);
  rec.SubscriptionDays = days;
  CloseFile(ed);
  try {
    SubscriptionFile file = SubscriptionFile::OpenOrCreate(ed.dir);
    const int64_t n = file.Append(rec, /*flush=*/true);
    file.Close();
    Journal(ed, "record " + std::to_string(n + 1) + " added: " + JournalFields(rec) +
                    ", user record " + std::to_string(rec.UsersRecordNo));
  } catch (const host::FileError& e) {
    ReportNotSaved(ed, e.what());
  }
  ed.file = SubscriptionFile::TryOpen(host::OpenMode::ReadWrite, ed.dir);
  if (ed.file) ed.file->Seek(ed.file->Count());
}

}  // namespace qvl::editor
