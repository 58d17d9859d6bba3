#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvltest {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qvl-test-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::string p = File(name);
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p);
  return p;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void TempDir::MakeDir(const std::string& name) const {
  std::filesystem::create_directories(File(name));
}

CwdGuard::CwdGuard(const std::string& dir) {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) throw std::runtime_error("getcwd failed");
  old_ = buf;
  if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir " + dir);
}

CwdGuard::~CwdGuard() {
  if (::chdir(old_.c_str()) != 0) std::abort();
}

}  // namespace qvltest
