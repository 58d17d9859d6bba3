// The editor's records for the system log (host/syslog.h): each save that changed a record,
// each subscriber added, the rebuild on leaving, and each of them that failed. Record
// numbers count from 1, as the editor shows them.
#pragma once

#include <cstdint>
#include <string>

#include "common/subscription_file.h"
#include "editor/editor_state.h"

namespace qvl::editor {

// "ALICE WALKER" 01/02/25 to 01/02/26, 365 days
std::string JournalFields(const SubscriptionRecord& rec);
// Writes `text` to the state's log, when it has one.
void Journal(EditorState& ed, const std::string& text);

}  // namespace qvl::editor
