#include "editor/rebuild.h"

#include <algorithm>
#include <vector>

#include "common/strings.h"
#include "editor/crt.h"
#include "editor/views.h"
#include "host/files.h"

namespace qvl {

namespace {

std::string InDir(const std::string& dir, const std::string& name) {
  return dir == "." ? name : dir + "/" + name;
}

// Copies the records of `file` from `from` on that are not named "DELETED" into `copy`
// behind the `kept` records already there; returns the number of records read in all.
int64_t CopyKept(EditorState& ed, SubscriptionFile& file, int64_t from, host::RecordFile& copy,
                 int64_t& kept) {
  std::vector<SubscriptionRecord> all = file.ReadAll();
  for (int64_t i = from; i < static_cast<int64_t>(all.size()); ++i) {
    const SubscriptionRecord& rec = all[static_cast<size_t>(i)];
    LoadShown(ed, rec, false);
    if (rec.SubscriberName == kDeletedName) continue;
    Write(ed, ".");
    copy.Write(kept++, EncodeSubscription(rec));
  }
  return std::max<int64_t>(from, static_cast<int64_t>(all.size()));
}

}  // namespace

void RemoveDeleted(EditorState& ed) {
  const std::string tmp = InDir(ed.dir, kRebuildFileName);
  if (FileExists(tmp)) DeleteFile(tmp);
  CloseFile(ed);
  auto file = SubscriptionFile::TryOpen(host::OpenMode::ReadWrite, ed.dir);
  if (!file) return;
  const std::string target = file->Path();
  try {
    host::RecordFile copy = host::RecordFile::Create(tmp, kSubscriptionRecordSize);
    // A door may append while the copy is made: copy what is there, then hold appends off
    // for the newcomers and the rename; an append waiting meanwhile follows the rename into
    // the new file.
    int64_t done = 0, kept = 0;
    done = CopyKept(ed, *file, done, copy, kept);
    host::RecordLock noAppends = file->File().LockAppends();
    if (file->Count() > done) CopyKept(ed, *file, done, copy, kept);
    copy.Sync();
    copy.Close();
    host::CopyFileMode(target, tmp);  // the sysop's permissions on the database stay
    host::RenameFile(tmp, target);
    noAppends.Release();
    file->Close();
  } catch (const host::FileError&) {
    // UserData.Dat keeps all its records; the copy is removed by the next rebuild.
  }
  Present(ed.win);
}

}  // namespace qvl
