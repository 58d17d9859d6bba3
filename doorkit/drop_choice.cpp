#include "doorkit/drop_choice.h"

#include <filesystem>
#include <system_error>

#include "doorkit/drop_caller.h"
#include "doorkit/drop_text.h"
#include "doorkit/kit_text.h"
#include "host/files.h"
#include "host/paths.h"

namespace kit {

namespace {

bool IsDorinfoName(const std::string& upper) {
  return upper.size() == 12 && upper.starts_with("DORINFO") && upper.ends_with(".DEF");
}

// A host path made absolute, so a line that names the file says where it is.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.string();
}

// DOOR32.SYS or DOOR.SYS read for the choice; a file without the lines a call needs is
// named with what it lacks, and the door ends with code 5.
void ReadChosen(DropChoice& c) {
  try {
    c.Bytes = ReadCallerDropFile(c.File);
  } catch (const host::FileError&) {
    return;  // read again by the door, whose fault report names the error
  }
  const std::string missing = MissingDropLines(c.Kind, *c.Bytes);
  if (missing.empty()) return;
  c.Complete = false;
  c.Refused = true;
  c.Missing = "qvldoor: " + c.File + " " + missing;
}

// The folder in words, for the console lines.
std::string Where(const std::string& dir) {
  if (!dir.empty()) return dir;
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  return cwd.empty() ? std::string("the current directory") : cwd;
}

void ChooseFile(DropChoice& c, const host::Env& env, const std::string& path,
                const std::string& hostFile) {
  const size_t cut = path.find_last_of("/\\");
  const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  c.Dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  const std::string upper = UpperString(base);
  c.File = Absolute(hostFile);
  c.Complete = true;
  if (upper == "DOOR32.SYS") {
    c.Kind = DropKind::kDoor32;
  } else if (upper == "DOOR.SYS") {
    c.Kind = DropKind::kDoorSys;
  } else if (IsDorinfoName(upper)) {
    c.Kind = DropKind::kDorinfo;
    c.NodeChar = upper[7];
    if (!c.NodeGiven && NodeOfChar(c.NodeChar) != 0) c.Node = NodeOfChar(c.NodeChar);
    c.Complete = ExistingDropFile(env, InDir(c.Dir, "exitinfo.bbs")).has_value();
    if (!c.Complete) c.Missing = "qvldoor: no EXITINFO.BBS beside " + path;
    return;
  } else {
    c.Complete = false;
    c.Refused = true;
    c.Missing = "qvldoor: " + path +
                " is not a drop file the door reads (DORINFOn.DEF, DOOR32.SYS, DOOR.SYS)";
    return;
  }
  ReadChosen(c);
}

void ChooseInFolder(DropChoice& c, const host::Env& env) {
  const auto nodeChar = NodeCharFor(c.Node);
  if (nodeChar) c.NodeChar = *nodeChar;
  if (nodeChar) {
    const auto dor =
        ExistingDropFile(env, InDir(c.Dir, std::string("dorinfo") + c.NodeChar + ".def"));
    if (dor && ExistingDropFile(env, InDir(c.Dir, "exitinfo.bbs"))) {
      c.Kind = DropKind::kDorinfo;
      c.File = Absolute(*dor);
      c.Complete = true;
      return;
    }
  }
  for (const auto& [name, kind] :
       {std::pair{"door32.sys", DropKind::kDoor32}, std::pair{"door.sys", DropKind::kDoorSys}}) {
    if (auto found = ExistingDropFile(env, InDir(c.Dir, name))) {
      c.Kind = kind;
      c.File = Absolute(*found);
      c.Complete = true;
      ReadChosen(c);
      return;
    }
  }
  c.Kind = DropKind::kDorinfo;  // InitDoor ends the door: 5, or 4 without EXITINFO.BBS
  c.Missing = "qvldoor: no drop files in " + Where(c.Dir) + ": looked for ";
  if (nodeChar) {
    c.Missing +=
        std::string("DORINFO") + *nodeChar + ".DEF with EXITINFO.BBS, DOOR32.SYS, DOOR.SYS";
  } else {
    c.Refused = true;  // no DORINFO name to fall back on
    c.Missing +=
        "DOOR32.SYS, DOOR.SYS (node " + std::to_string(c.Node) + " has no DORINFOn.DEF name)";
  }
}

}  // namespace

std::string ReadCallerDropFile(const std::string& hostPath) {
  return host::ReadHeadLines(hostPath, kDoorSysLines, kDropLineMax);
}

std::string InDir(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return (dir.back() == '\\' ? dir : dir + "\\") + name;
}

std::optional<std::string> ExistingKitPath(const host::Env& env, std::string_view kitName) {
  const auto mapped = host::DosToHostPath(kitName, env);
  if (!mapped) return std::nullopt;
  return host::ResolveExisting(*mapped);  // nullopt for a name that maps to ""
}

std::optional<std::string> ExistingDropFile(const host::Env& env, const std::string& kitName) {
  auto found = ExistingKitPath(env, kitName);
  if (!found || !host::IsRegularFile(*found)) return std::nullopt;
  return found;
}

std::optional<char> NodeCharFor(int node) {
  if (node >= 1 && node <= 9) return static_cast<char>('0' + node);
  if (node >= 10 && node <= 35) return static_cast<char>('A' + (node - 10));
  return std::nullopt;
}

int NodeOfChar(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 0;
}

DropChoice ChooseDropFiles(const host::Env& env, const std::string& path, int node) {
  DropChoice c;
  c.NodeGiven = node != 0;
  if (c.NodeGiven) c.Node = node;
  if (!path.empty()) {
    if (auto file = ExistingDropFile(env, path)) {
      ChooseFile(c, env, path, *file);
      return c;
    }
    c.Dir = path;  // a folder; one that cannot be entered ends the door in InitDoor (6)
  }
  ChooseInFolder(c, env);
  return c;
}

}  // namespace kit
