#include "host/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

namespace host {
namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 || ::stat(p.c_str(), &st) == 0;
}

bool IsDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// True when a name is there as spelled (a dangling link counts: it is an entry).
bool Present(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

std::string Cased(std::string s, bool upper) {
  for (char& c : s) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
  }
  return s;
}

// The entry of `dir` spelled like `name` without regard to case; the exact name first, then
// the all-lower and all-upper spellings (one look-up each, the usual spellings on a Linux
// board), and only then a scan of the directory.
std::optional<std::string> MatchInDir(const std::string& dir, const std::string& name) {
  std::string base = dir.empty() ? "" : (dir.back() == '/' ? dir : dir + "/");
  if (name == "." || name == ".." || Exists(base + name)) return name;
  for (const bool upper : {false, true}) {
    const std::string spelled = Cased(name, upper);
    if (spelled != name && Present(base + spelled)) return spelled;
  }
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (SameIgnoringCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Splits into the leading root ("/" or "") and the components.
std::vector<std::string> Components(const std::string& path, std::string& root) {
  root.clear();
  if (!path.empty() && path[0] == '/') root.push_back('/');
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Resolves the directories of `parts` (all but the last when `skipLast`).
std::optional<std::string> ResolveDirs(const std::string& root,
                                       const std::vector<std::string>& parts, size_t count) {
  std::string cur = root;
  for (size_t i = 0; i < count; ++i) {
    auto m = MatchInDir(cur, parts[i]);
    if (!m) return std::nullopt;
    cur = Join(cur, *m);
  }
  return cur;
}

// The directories of `parts` (all but the last) joined as spelled.
std::string ResolveDirsAsSpelled(const std::string& root, const std::vector<std::string>& parts) {
  std::string cur = root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) cur = Join(cur, parts[i]);
  return cur;
}

}  // namespace

std::optional<std::string> ResolveExisting(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (Exists(path)) return path;
  std::string root;
  auto parts = Components(path, root);
  if (parts.empty()) return std::nullopt;
  // Most often only the last name differs in case: when its directory exists as spelled,
  // every step up to it would match exactly, so only the last name is looked for.
  std::optional<std::string> r;
  if (parts.size() > 1) {
    const std::string dir = ResolveDirsAsSpelled(root, parts);
    if (IsDir(dir)) {
      if (auto m = MatchInDir(dir, parts.back()))
        r = Join(dir, *m);
      else
        return std::nullopt;
    }
  }
  if (!r) r = ResolveDirs(root, parts, parts.size());
  if (!r) return std::nullopt;
  if (path.back() == '/' && r->back() != '/') *r += '/';
  return r;
}

std::optional<std::string> ResolveForCreate(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (Exists(path)) return path;
  std::string root;
  auto parts = Components(path, root);
  if (parts.empty()) return std::nullopt;
  auto dir = ResolveDirs(root, parts, parts.size() - 1);
  if (!dir) return std::nullopt;
  if (!dir->empty() && !IsDir(*dir)) return std::nullopt;
  auto m = MatchInDir(*dir, parts.back());
  return Join(*dir, m ? *m : parts.back());
}

std::optional<std::string> DosToHostPath(std::string_view dosPath, const Env& env) {
  std::string rest;
  std::string prefix;
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0])));
    auto mapped = env.Get(std::string("QVL_DRIVE_") + letter);
    if (!mapped || mapped->empty()) return std::nullopt;
    prefix = *mapped;
    rest = std::string(dosPath.substr(2));
    for (char& c : rest)
      if (c == '\\') c = '/';
    // The drive's root: "C:\A" and "C:A" both name A under the mapped directory.
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    if (prefix.back() != '/') prefix += '/';
    return prefix + rest;
  }
  rest = std::string(dosPath);
  for (char& c : rest)
    if (c == '\\') c = '/';
  return rest;
}

std::vector<std::string> SplitPathList(std::string_view value) {
  std::vector<std::string> out;
  std::string cur;
  size_t i = 0;
  while (i <= value.size()) {
    if (i == value.size() || value[i] == ';' ||
        (value[i] == ':' &&
         !(cur.size() == 1 && std::isalpha(static_cast<unsigned char>(cur[0]))))) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += value[i];
    }
    ++i;
  }
  return out;
}

}  // namespace host
