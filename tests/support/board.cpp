#include "tests/support/board.h"

#include <filesystem>

#include "host/files.h"

namespace qvltest {
namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Writes a whole file, creating the directories on the way.
void Put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  host::WriteFileAtomic(path, bytes);
}

}  // namespace

std::vector<std::string> TestBoard::EnvStrings() const {
  std::vector<std::string> out;
  for (const auto& [name, value] : Layout.Env) out.push_back(name + "=" + value);
  return out;
}

TestBoard MakeSampleBoard(const host::LocalTime& today) {
  TestBoard b;
  b.Dir = std::make_unique<TempDir>();
  b.Today = today;
  b.Layout = qvl::sample::WriteSampleBoard(b.Dir->Path() + "/board", today);
  for (const auto& [name, value] : b.Layout.Env) b.Env.Set(name, value);
  return b;
}

void WriteUsersBbs(const std::string& path, const std::vector<qvl::sample::BoardUser>& users) {
  Put(path, Bytes(qvl::sample::MakeUsersBbs(users)));
}

void WriteUserData(const std::string& path, const std::vector<qvl::SubscriptionRecord>& recs) {
  Put(path, Bytes(qvl::sample::MakeUserData(recs)));
}

void WriteConfigRa(const std::string& path, const std::string& dir1, const std::string& dir2,
                   const std::string& systemName) {
  Put(path, Bytes(qvl::sample::MakeConfigRa(dir1, dir2, systemName)));
}

std::vector<qvl::SubscriptionRecord> ReadUserData(const std::string& path) {
  std::string data = host::ReadWholeFile(path);
  std::vector<qvl::SubscriptionRecord> out;
  for (size_t off = 0; off + qvl::kSubscriptionRecordSize <= data.size();
       off += qvl::kSubscriptionRecordSize)
    out.push_back(qvl::DecodeSubscription(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(data.data()) + off, qvl::kSubscriptionRecordSize)));
  return out;
}

std::vector<qvl::UserFileRecord> ReadUsersBbs(const std::string& path) {
  std::string data = host::ReadWholeFile(path);
  std::vector<qvl::UserFileRecord> out;
  for (size_t off = 0; off + qvl::kUserRecordSize <= data.size(); off += qvl::kUserRecordSize)
    out.push_back(qvl::UserRecordFromBytes(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(data.data()) + off, qvl::kUserRecordSize)));
  return out;
}

}  // namespace qvltest
