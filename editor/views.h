// The editor's title and its two browsing views: every record in file order ("P") and the
// subscriptions that have run out ("T"), one record per key.
#pragma once

#include "editor/editor_state.h"

namespace qvl::editor {

inline constexpr const char* kEditorTitle = "Quorval Service Version 1.0 - DataBase Editor ";

// Clears the screen and draws the title window.
void DrawBanner(EditorState& ed);
// Pages from the first record; Escape keeps the record on screen selected, running past the
// end selects the last one.
void PageDatabase(EditorState& ed);
// Shows each record with more days since its start than its length; same keys as paging.
void ListExpired(EditorState& ed);

}  // namespace qvl::editor
