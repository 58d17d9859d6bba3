#include "editor/rebuild.h"

#include <vector>

#include "common/strings.h"
#include "editor/crt.h"
#include "editor/journal.h"
#include "editor/views.h"
#include "host/files.h"

namespace qvl::editor {

namespace {

// The temporary copy's name: beside the file the rename replaces.
std::string BesideTarget(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? std::string(kRebuildFileName)
                                    : target.substr(0, slash + 1) + kRebuildFileName;
}

// Appends `rec` to the copy unless it is named "DELETED", with a dot on the screen for it.
void CopyKept(EditorState& ed, const SubscriptionRecord& rec, host::RecordFile& copy,
              int64_t& kept) {
  LoadShown(ed, rec, false);
  if (rec.SubscriberName == kDeletedName) return;
  Write(ed, ".");
  copy.Write(kept++, EncodeSubscription(rec));
}

// The sysop learns why the DELETED records are still there.
void ReportNotRebuilt(EditorState& ed, const std::string& why) {
  Journal(ed, "not rebuilt: " + why + "; the DELETED records stay");
  WriteLn(ed);
  WriteLn(ed, " Not rebuilt: " + why + "; the DELETED records stay");
}

}  // namespace

void RemoveDeleted(EditorState& ed) {
  CloseFile(ed);
  int error = 0;
  auto file = SubscriptionFile::TryOpen(host::OpenMode::ReadWrite, ed.dir, &error);
  if (!file) {
    // No file holds no DELETED record; one that cannot be opened may hold some.
    if (error != host::kFileNotFound)
      ReportNotRebuilt(ed, host::FileError(error, kSubscriptionFileName).what());
    Present(ed.win);
    return;
  }
  // Nodes share one UserData.Dat through links in their folders: the new file replaces the
  // link's final target, so the links stay links and every node sees the rebuild.
  const std::string target = host::ReplaceTarget(file->Path());
  const std::string tmp = BesideTarget(target);
  host::DeleteFile(tmp);  // a copy an earlier run left behind
  bool renaming = false;
  try {
    host::RecordFile copy = host::RecordFile::Create(tmp, kSubscriptionRecordSize);
    // A door may append while the copy is made: copy what is there, then hold appends off
    // for the newcomers and the rename; an append waiting meanwhile follows the rename into
    // the new file.
    int64_t kept = 0;
    const std::vector<SubscriptionRecord> all = file->ReadAll();
    for (const SubscriptionRecord& rec : all) CopyKept(ed, rec, copy, kept);
    host::RecordLock noAppends = file->File().LockAppends();
    int64_t seen = static_cast<int64_t>(all.size());
    for (; seen < file->Count(); ++seen) CopyKept(ed, file->Read(seen), copy, kept);
    copy.Sync();
    copy.Close();
    host::CopyFileMode(target, tmp);  // the sysop's permissions on the database stay
    renaming = true;
    host::RenameFile(tmp, target);
    noAppends.Release();
    file->Close();
    Journal(ed, "rebuilt " + target + ": " + std::to_string(seen - kept) +
                    " DELETED record(s) removed, " + std::to_string(kept) + " kept");
  } catch (const host::FileError& e) {
    if (renaming && !host::FileExists(tmp)) {
      // The new file is in place; only the flush of its folder failed.
      Journal(ed, std::string("rebuilt, but not known to be on disk: ") + e.what());
      WriteLn(ed);
      WriteLn(ed, std::string(" Rebuilt, but not known to be on disk: ") + e.what());
    } else {
      // UserData.Dat keeps all its records; the copy goes, so a full disk gets its space back.
      host::DeleteFile(tmp);
      ReportNotRebuilt(ed, e.what());
    }
  }
  Present(ed.win);
}

}  // namespace qvl::editor
