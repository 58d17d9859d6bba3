#include "door/node_report.h"

#include <cstdio>

namespace door {

namespace {

std::string Stamp(const host::LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

}  // namespace

void ReportDoing(Door& d, std::string_view doing) {
  if (d.State.Doing != doing) {
    d.State.Doing = doing;
    d.State.DoingSince = Stamp(d.Kit.Clock.Now());
  }
  ReportAgain(d);
}

void ReportAgain(Door& d) {
  if (!d.Report) return;
  qvl::NodeStatus s;
  s.Caller = d.Kit.State.UserName;
  s.MinutesLeft = d.Kit.State.TimeLeft;
  s.Doing = d.State.Doing;
  s.Since = d.State.DoingSince;
  d.Report(s);
}

}  // namespace door
