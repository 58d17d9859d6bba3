#include "analyzer/expiry_run.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "analyzer/is_expired.h"
#include "common/exit.h"
#include "common/ra_files.h"
#include "common/strings.h"
#include "common/subscription_file.h"

namespace qvl::analyzer {

namespace {

// CONFIG.RA as the run reads it; a file too short to hold UserFileDir1 whole is an error
// (read beyond its end) rather than a guess at which user file to change.
SystemConfig ReadRunConfig(const host::Env& env) {
  SystemConfig cfg = ReadSystemConfig(env);  // not found: USERS.BBS in the current directory
  if (cfg.Found && cfg.UserFileDir1Cut) throw host::FileError(host::kReadBeyondEnd, cfg.Path);
  return cfg;
}

// Opens and indexes USERS.BBS at the first subscription that has run out. A board without
// CONFIG.RA is told in a line; a USERS.BBS that cannot be opened is named with the place the
// run looked.
void OpenUsers(ScanSession& s) {
  if (s.users) return;
  const SystemConfig cfg = ReadRunConfig(s.env);
  if (!cfg.Found)
    s.report.Warning("qvlscan: " + ConfigNotFoundLine() +
                     "; USERS.BBS is looked for in the current directory");
  const std::string where = BoardFileLocation(cfg.UserFileDir1, kUsersFileName, s.env);
  const auto path = UserFilePath(cfg.UserFileDir1, kUsersFileName, s.env);
  if (!path) throw host::FileError(host::kFileNotFound, where);
  int error = 0;
  auto opened =
      host::RecordFile::TryOpen(*path, kUserRecordSize, host::OpenMode::ReadWrite, &error);
  if (!opened) throw host::FileError(error, where);
  host::RecordFile users = std::move(*opened);
  if (users.Count() == 0) throw host::FileError(host::kReadBeyondEnd, users.Path());
  s.index.Load(users);
  s.users.emplace(std::move(users));
}

enum class Match { Exact, Upper };

// What the log and the report say of a subscriber ended on USERS.BBS record recordNo.
LogEntry EntryOf(const RunState& s, int64_t recordNo) {
  LogEntry e;
  e.RecordNo = recordNo;
  e.Name = s.SubscriberName;
  e.StartText = s.StartText;
  e.EndText = s.EndText;
  e.OldLevel = s.OldLevel;
  e.NewLevel = s.NewLevel;
  return e;
}

constexpr size_t kUserPieceRecords = 64;  // USERS.BBS records read at a time

// Record n under the batch lock (through the piece), false when the file no longer holds it
// whole (it shrank under the run).
bool ReadUserRecord(ScanSession& s, int64_t n, UserFileRecord& rec) {
  ScanSession::Piece& p = s.piece;
  if (n < p.first || n >= p.first + static_cast<int64_t>(p.records)) {
    p.bytes.resize(kUserPieceRecords * kUserRecordSize);
    p.first = n;
    p.records = s.users->ReadRecords(n, p.bytes);
    if (p.records == 0) return false;
  }
  const auto at = p.bytes.begin() + (n - p.first) * static_cast<int64_t>(kUserRecordSize);
  std::copy(at, at + kUserRecordSize, rec.raw.begin());
  return true;
}

// Writes record n over `before` (what it held), the piece kept in step; the change is kept
// to undo.
void WriteUserRecord(ScanSession& s, int64_t n, const UserFileRecord& rec,
                     const UserFileRecord& before) {
  s.users->Write(n, rec.raw, before.raw);
  s.changing.push_back(UserChange{n, before});
  ScanSession::Piece& p = s.piece;
  if (n >= p.first && n < p.first + static_cast<int64_t>(p.records))
    std::copy(rec.raw.begin(), rec.raw.end(),
              p.bytes.begin() + (n - p.first) * static_cast<int64_t>(kUserRecordSize));
}

// The first record that bears `key` (exactly, or in upper case), found through the index,
// locked, re-read and, when it still bears the key, changed and written back whole. When it
// no longer does, USERS.BBS changed under the run and is indexed afresh. nullopt: no record
// bears the key.
std::optional<int64_t> ChangeUserRecord(
    ScanSession& s, Match match, const std::string& key,
    const std::function<void(UserFileRecord&, int64_t)>& change) {
  host::RecordFile& users = *s.users;
  auto find = [&] {
    return match == Match::Exact ? s.index.FirstExact(key) : s.index.FirstUpper(key);
  };
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto n = find();
    if (!n && users.Count() > s.index.Indexed()) {
      s.index.Extend(users);
      n = find();
    }
    if (!n) return std::nullopt;
    host::RecordLock lock = users.LockRecord(*n);
    UserFileRecord rec;
    if (ReadUserRecord(s, *n, rec)) {
      const std::string name = rec.Name();
      if (match == Match::Exact ? name == key : UpperString(name) == key) {
        const UserFileRecord before = rec;
        change(rec, *n);
        if (rec.raw != before.raw) WriteUserRecord(s, *n, rec, before);
        return n;
      }
    }
    lock.Release();
    s.index.Load(users);
    s.piece.records = 0;
  }
  return std::nullopt;
}

// A record whose length bytes exceed their fields cannot be trusted to name anyone.
bool Damaged(std::span<const uint8_t> rec) {
  return rec[0] > kSubscriberNameMax || rec[40] > kDateTextMax || rec[49] > kDateTextMax;
}

}  // namespace

void EndOnUserFile(RunState& s, ScanSession& session) {
  OpenUsers(session);
  if (session.ended.empty()) {
    session.log.Open();  // a log that cannot be opened stops the run before a change
    session.batchLock = session.users->LockAllRecords();
  }
  session.changing.clear();
  s.SubscriberName = CapitalizeWords(s.SubscriberName);
  s.NewLevel = kExpiredSecurity;
  const std::string upper = UpperString(s.SubscriberName);

  // The level is lowered on the first record bearing the name exactly, else on the first
  // bearing it without regard to case (the one flag A8 marks). When that record is also the
  // first match without regard to case, flag A8 goes in with the same write.
  bool flagged = false;
  auto lower = [&](UserFileRecord& rec, int64_t n) {
    s.NewLevel = std::min(rec.SecurityLevel(), kExpiredSecurity);  // never a raise
    rec.SetSecurityLevel(s.NewLevel);
    if (session.index.FirstUpper(upper) == n) {
      rec.SetFlag(kExpiredFlag, true);
      flagged = true;
    }
  };
  auto found = ChangeUserRecord(session, Match::Exact, s.SubscriberName, lower);
  if (!found) found = ChangeUserRecord(session, Match::Upper, upper, lower);
  Ended& ended = session.ended.emplace_back();
  ended.found = found.has_value();
  ended.entry.Name = s.SubscriberName;
  if (found) {
    ended.entry = EntryOf(s, *found);
    // Flag A8 on the first record matching without regard to case, which can be an earlier
    // one. The name is only ever a name here: "All" marks one user, not the whole board.
    if (!flagged)
      ChangeUserRecord(session, Match::Upper, upper,
                       [](UserFileRecord& rec, int64_t) { rec.SetFlag(kExpiredFlag, true); });
  }
  ended.changes = std::move(session.changing);
  session.changing.clear();
}

namespace {

// The batch's user records from `from` on back as they were, last change first (still under
// the batch lock, so nobody else wrote them meanwhile).
void UndoFrom(ScanSession& session, size_t from) {
  for (size_t i = session.ended.size(); i-- > from;) {
    const auto& changes = session.ended[i].changes;
    for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
      UserFileRecord now;
      if (ReadUserRecord(session, c->recordNo, now))
        WriteUserRecord(session, c->recordNo, c->before, now);
    }
  }
  session.ended.resize(from);
  session.changing.clear();  // the undo's own writes are nothing to undo
}

// The entries of the batch into the log, under the batch lock. When the log fails, the
// subscriber whose entry it is keeps the change, as a run that stops at that subscriber
// would; the batch's later subscribers are put back untreated.
void LogBatch(ScanSession& session) {
  // A subscriber whose ending stopped part way keeps what was changed for it with it.
  auto& last = session.ended.back().changes;
  last.insert(last.end(), session.changing.begin(), session.changing.end());
  session.changing.clear();
  const size_t before = session.log.Written();
  try {
    for (const Ended& e : session.ended)
      if (e.found) session.log.Append(e.entry);
    session.log.Flush();
  } catch (const host::FileError&) {
    size_t logged = session.log.Written() - before;
    size_t at = 0;  // the subscriber whose entry failed
    for (; at < session.ended.size(); ++at) {
      if (!session.ended[at].found) continue;
      if (logged == 0) break;
      --logged;
    }
    UndoFrom(session, std::min(at + 1, session.ended.size()));
    throw;
  }
}

void ReportBatch(ScanSession& session) {
  session.batchLock.Release();
  session.piece.records = 0;  // others may write the records again
  for (const Ended& e : session.ended) {
    if (e.found) {
      session.report.Expired(e.entry);
    } else {
      session.report.NotFound(e.entry.Name);
    }
  }
  session.ended.clear();
}

}  // namespace

void ReportEnded(ScanSession& session) {
  if (session.ended.empty()) {
    session.batchLock.Release();
    return;
  }
  try {
    LogBatch(session);
  } catch (const host::FileError&) {
    ReportBatch(session);  // what stays changed is shown
    throw;
  }
  ReportBatch(session);
}

void ExpireByCommand(RunState& s, ScanSession& session) {
  const host::CommandResult result =
      session.options.Run(session.options.ExpireCommand, ExpireEnvironment(s, s.StoredRecordNo));
  s.SubscriberName = CapitalizeWords(s.SubscriberName);
  s.NewLevel = kExpiredSecurity;
  const LogEntry entry = EntryOf(s, s.StoredRecordNo);
  const std::string failure = CommandFailure(result);
  if (!failure.empty()) {
    ++session.commandFailures;
    session.report.CommandFailed(entry, failure);
    return;
  }
  session.log.Append(entry);
  session.report.Expired(entry);
}

void ExpiryRun(const host::Clock& clock, const host::Env& env, Report& report,
               const std::string& dir, const ScanOptions& options) {
  ScanSession session(env, report, dir);
  session.options = options;
  try {
    report.Title();
    RunState s;
    s.TodayText = MakeTodayText(clock);

    // UserData.Dat once, a piece at a time: the records present at opening, in file order.
    SubscriptionFile subs = SubscriptionFile::Open(host::OpenMode::ReadOnly, dir);
    host::RecordFile& file = subs.File();
    s.RecordCount = file.Count();
    report.Subscriptions(s.RecordCount);
    constexpr int64_t kSubsPieceRecords = 16384;  // UserData.Dat records read at a time
    std::vector<uint8_t> piece;
    size_t pieceRecords = 0, next = 0;

    while (s.RecordCounter != s.RecordCount) {
      if (next == pieceRecords) {
        const int64_t want = std::min(kSubsPieceRecords, s.RecordCount - s.RecordCounter);
        piece.resize(static_cast<size_t>(want) * kSubscriptionRecordSize);
        pieceRecords = file.ReadRecords(s.RecordCounter, piece);
        next = 0;
        if (pieceRecords == 0) break;  // the file was cut short under the run
      }
      const std::span<const uint8_t> raw = std::span<const uint8_t>(piece).subspan(
          next++ * kSubscriptionRecordSize, kSubscriptionRecordSize);
      const int64_t recordNo = s.RecordCounter++;
      if (Damaged(raw)) {
        ReportEnded(session);  // the lines of the records before it come first
        report.Warning(subs.Path() + ": record " + std::to_string(recordNo) +
                       " is damaged (a length byte exceeds its field), skipped");
        continue;
      }
      const SubscriptionRecord rec = DecodeSubscription(raw);
      s.SubscriberName = rec.SubscriberName;
      s.Days = rec.SubscriptionDays;
      s.StartText = rec.SubscriptionStart;
      s.EndText = rec.SubscriptionEnd;
      s.OldLevel = rec.SignupSecurity;
      s.StoredRecordNo = rec.UsersRecordNo;
      ReplaceChar(s.StartText, '-', '/');
      if (!IsExpired(s)) continue;
      if (!session.options.ExpireCommand.empty()) {
        ExpireByCommand(s, session);
        continue;
      }
      EndOnUserFile(s, session);
      if (session.ended.size() >= session.options.EndedBatch) ReportEnded(session);
    }
    ReportEnded(session);
    subs.Close();
    session.log.Close();
    if (session.users) {
      session.users->Sync();  // the new levels are on disk before the run says it is done
      session.users->Close();
    }
    report.Finish();
    if (session.commandFailures > 0) Halt(kExitCommandFailed);
  } catch (const host::FileError& e) {
    // The entries of the changes made so far reach the log before the run ends.
    try {
      ReportEnded(session);
      session.log.Close();
    } catch (const host::FileError&) {
      // the log itself failed: the line below names the first failure
    }
    report.Failed(e.what());
    report.Finish();
    Halt(e.Code());
  }
}

}  // namespace qvl::analyzer
