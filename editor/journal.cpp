#include "editor/journal.h"

namespace qvl::editor {

std::string JournalFields(const SubscriptionRecord& rec) {
  return "\"" + rec.SubscriberName + "\" " + rec.SubscriptionStart + " to " + rec.SubscriptionEnd +
         ", " + std::to_string(rec.SubscriptionDays) + " days";
}

void Journal(EditorState& ed, const std::string& text) {
  if (ed.log) ed.log->Record(text);
}

}  // namespace qvl::editor
