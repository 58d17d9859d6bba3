// The door's line in the node list of qvlwatch: the caller, the minutes left, what the
// caller is doing and since when. The door names what the caller is doing as it goes; the
// figures are taken again whenever the status bar is drawn (a minute passed, time given or
// taken).
#pragma once

#include <string_view>

#include "door/door_state.h"

namespace door {

inline constexpr std::string_view kDoingStart = "starting";
inline constexpr std::string_view kDoingMenu = "menu";
inline constexpr std::string_view kDoingScreen = "text screen ";  // followed by its name
inline constexpr std::string_view kDoingQuestionnaire = "questionnaire";
inline constexpr std::string_view kDoingPhoneCheck = "phone check";
inline constexpr std::string_view kDoingChat = "chat";
inline constexpr std::string_view kDoingPage = "paging the sysop";

// The caller is now doing `doing` (from now on, unless it is what the caller was doing).
void ReportDoing(Door& d, std::string_view doing);
// The line again with the kit's current figures.
void ReportAgain(Door& d);

}  // namespace door
