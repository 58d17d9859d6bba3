#include "editor/views.h"

#include <algorithm>
#include <vector>

#include "common/dates.h"
#include "common/strings.h"
#include "editor/crt.h"

namespace qvl::editor {

void LoadShown(EditorState& ed, const SubscriptionRecord& rec, bool slashes) {
  ed.RecordBuffer = rec;
  ed.ShownName = rec.SubscriberName;
  ed.ShownDays = rec.SubscriptionDays;
  ed.ShownStart = rec.SubscriptionStart;
  ed.ShownEnd = rec.SubscriptionEnd;
  if (slashes) ReplaceChar(ed.ShownStart, '-', '/');
}

void ClearShown(EditorState& ed) {
  ed.RecordBuffer = {};
  ed.ShownName.clear();
  ed.ShownStart.clear();
  ed.ShownEnd.clear();
  ed.ShownDays = 0;
}

int64_t FilePosition(const EditorState& ed) { return ed.file ? ed.file->Pos() : 0; }

void CloseFile(EditorState& ed) { ed.file.reset(); }

void DrawBanner(EditorState& ed) {
  ClrScr(ed);
  OpenWindow(ed.win, 1, 1, 80, 4, 11, 1, 1);
  WriteCentred(ed.win, 2, 14, 1, kEditorTitle);
}

namespace {

// Record n of the open file, or nothing when it cannot be read (the views report nothing).
std::optional<SubscriptionRecord> ReadRecord(EditorState& ed, int64_t n) {
  if (!ed.file) return std::nullopt;
  try {
    return ed.file->Read(n);
  } catch (const host::FileError&) {
    return std::nullopt;
  }
}

// Records the views can select (a 16-bit count, as the search's RecordCount).
int64_t OpenCount(EditorState& ed) {
  return ed.file ? std::min(ed.file->Count(), kMaxSubscriptionRecords) : 0;
}

void ShowRecordLines(EditorState& ed, bool withLength) {
  BlankRect(ed.win, 31, 20, 69, 20, 0, 0);
  int row = 20;
  WriteText(ed.win, 20, row++, 11, 0, "1: Users Name            " + ed.ShownName);
  WriteText(ed.win, 20, row++, 11, 0, "2: Users Start Date      " + ed.ShownStart);
  if (withLength) {
    WriteText(ed.win, 20, row++, 11, 0, "3: Subscription Length   " + IntToStr(ed.ShownDays));
  }
  WriteText(ed.win, 20, row, 11, 0, "3: Users Expiration Date " + ed.ShownEnd);
}

}  // namespace

void PageDatabase(EditorState& ed) {
  const int64_t n = OpenCount(ed);
  if (ed.file) ed.file->Seek(0);
  ed.Selected = 0;
  if (n == 0) {
    ed.Selected = -1;
    return;
  }
  for (;;) {
    auto rec = ReadRecord(ed, ed.Selected);
    if (!rec) break;  // the file shrank under us
    LoadShown(ed, *rec, true);
    OpenWindow(ed.win, 18, 16, 80, 24, 1, 0, 3);
    WriteText(ed.win, 35, 17, 15, 0, " Press ANY KEY to page through ");
    WriteText(ed.win, 35, 18, 15, 0, " ESC to edit Current User");
    ShowRecordLines(ed, true);
    if (ReadChar(ed) == 27) return;
    if (++ed.Selected >= n) break;
  }
  ed.Selected = static_cast<int16_t>(n - 1);
}

void ListExpired(EditorState& ed) {
  const std::string today = DaysToDate(TodayDays(*ed.clock), 1);
  const int64_t n = OpenCount(ed);
  ed.Selected = 0;
  if (n == 0) {
    ed.Selected = -1;
    return;
  }
  // One pass over the file; most records are skipped without a key.
  std::vector<SubscriptionRecord> all;
  try {
    all = ed.file->ReadAll();
  } catch (const host::FileError&) {
  }
  const int64_t last = std::min<int64_t>(n, static_cast<int64_t>(all.size())) - 1;
  for (; ed.Selected <= last; ++ed.Selected) {
    LoadShown(ed, all[static_cast<size_t>(ed.Selected)], false);
    if (ed.ShownDays >= ElapsedDays(ed.ShownStart, today)) continue;
    OpenWindow(ed.win, 18, 16, 80, 23, 1, 0, 1);
    WriteText(ed.win, 20, 17, 15, 0, " Press ANY KEY to page through ");
    WriteText(ed.win, 20, 18, 15, 0, " ESC to edit Current User");
    ShowRecordLines(ed, false);
    if (ReadChar(ed) == 27) {
      ed.file->Seek(ed.Selected + 1);
      return;
    }
  }
  ed.Selected = static_cast<int16_t>(std::max<int64_t>(last, 0));
  if (last < 0) ed.Selected = -1;
  ed.file->Seek(ed.Selected + 1);
}

}  // namespace qvl::editor
