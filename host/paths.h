// File names on the host: case-insensitive resolution of every path component (as DOS
// matched names), DOS paths from CONFIG.RA (backslashes, drive letters mapped through
// QVL_DRIVE_X), and the PATH list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/env.h"

namespace host {

// The existing entry (file or directory) named by `path`, each component matched without
// regard to case; the exact spelling wins when it exists. nullopt when nothing matches.
// Relative paths are relative to the current directory; "" is not a path.
std::optional<std::string> ResolveExisting(const std::string& path);

// The name under which a file at `path` is opened or created: the directories resolved as
// above, the last component spelled as an existing match, or as given when none exists.
// nullopt when a directory of the path does not exist.
std::optional<std::string> ResolveForCreate(const std::string& path);

// Host path for a path read from a DOS file. "X:\A\B" and "X:A\B" map through the
// environment variable QVL_DRIVE_X (letter upper-cased) to "<value>/A/B"; an unmapped or
// empty drive gives nullopt (not found). Without a drive, every '\' becomes '/', so plain
// host paths ("/srv/ra/Users.BBS") and relative DOS paths ("RA\Users.BBS") work as they are.
std::optional<std::string> DosToHostPath(std::string_view dosPath, const Env& env);

// The entries of a PATH value: separated by ';' or ':', except that a ':' right after a
// single drive letter at the start of an entry belongs to the drive ("C:\RA;/usr/bin" gives
// "C:\RA" and "/usr/bin"). Empty entries are dropped.
std::vector<std::string> SplitPathList(std::string_view value);

}  // namespace host
