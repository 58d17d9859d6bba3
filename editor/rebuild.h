// The rebuild at the end of a run left with "Q": UserData.Dat without the records named
// "DELETED", the others in their old order.
#pragma once

#include <string>

#include "editor/editor_state.h"

namespace qvl::editor {

inline constexpr const char* kDeletedName = "DELETED";
inline constexpr const char* kRebuildFileName = "UserData.$$$";

// Removes a leftover "UserData.$$$", writes the kept records to a new "UserData.$$$" (one "."
// on the screen for each), flushes it to disk and renames it over UserData.Dat, so the file
// is at every moment either the old one or the new one, whole. When UserData.Dat is a
// symbolic link, "UserData.$$$" is made beside the link's final target and replaces that, so
// the link stays. Every record deleted leaves an empty file. On a failure UserData.Dat stays
// as it was, the copy is removed and a line says so.
void RemoveDeleted(EditorState& ed);

}  // namespace qvl::editor
