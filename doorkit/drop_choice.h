// Which drop files the door reads. `-D PATH` names a drop file or the folder that holds
// them (empty: the current directory); in a folder the door takes, in this order:
// DORINFOn.DEF together with EXITINFO.BBS, DOOR32.SYS, DOOR.SYS. When none of them is there
// the choice falls back to DORINFOn.DEF, whose InitDoor then ends the door as before (5, or
// 4 when only EXITINFO.BBS is missing).
//
// The node character n of DORINFOn.DEF: nodes 1..9 are the digits 1..9, nodes 10..35 the
// letters A..Z; a node above 35 has no DORINFO name of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "doorkit/kit_state.h"
#include "host/env.h"

namespace kit {

// The DORINFO character of node 1..35, nullopt for any other node.
std::optional<char> NodeCharFor(int node);
// The node of a DORINFO character ('1'..'9', 'A'..'Z' in either case), 0 for any other.
int NodeOfChar(char c);

struct DropChoice {
  DropKind Kind = DropKind::kDorinfo;
  bool Complete = false;   // the chosen file (and EXITINFO.BBS for DORINFO) exists
  std::string Dir;         // the drop folder as the kit takes it; empty: the current directory
  std::string File;        // absolute host path of the chosen file, when it exists
  char NodeChar = '1';     // DORINFO<NodeChar>.DEF
  int Node = 1;            // the node number (the command line's, else the file's, else 1)
  bool NodeGiven = false;  // the command line named the node
  // DOOR32.SYS or DOOR.SYS as read for the choice (nullopt when it could not be read).
  std::optional<std::string> Bytes;
  // When not Complete: one line for the console saying where the door looked, for what.
  std::string Missing;
  // Nothing can be read at all (a file the door does not know, a node without a DORINFO
  // name and no other drop file): the door ends with code 5 without InitDoor.
  bool Refused = false;
};

// DOOR32.SYS or DOOR.SYS at a host path as the parsers take it: the lines they read (of any
// length, each kept to its first 255 characters); a file error is thrown as host::FileError.
std::string ReadCallerDropFile(const std::string& hostPath);

// The kit's name of a file in the drop folder: the folder with one backslash, then the name.
std::string InDir(const std::string& dir, const std::string& name);
// Host path of an existing entry of any kind named as the kit names it (DOS-style, through
// the drive variables, without regard to case).
std::optional<std::string> ExistingKitPath(const host::Env& env, std::string_view kitName);
// The same for a regular file only.
std::optional<std::string> ExistingDropFile(const host::Env& env, const std::string& kitName);

// The choice for `-D path` (empty: none) and `-N node` (0: none). Reads the chosen DOOR32.SYS
// or DOOR.SYS once (Bytes); looks at the other files only for their existence. Names are
// matched without regard to case; `path` may be a host path or a DOS path as the kit's.
DropChoice ChooseDropFiles(const host::Env& env, const std::string& path, int node);

}  // namespace kit
