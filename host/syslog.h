// One-line records of what a program did, for the system log: syslog(3) with the program's
// name as ident, so journald or a syslog daemon keeps them with their time. Switched on by
// QVL_SYSLOG=1; otherwise records go nowhere.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/env.h"

namespace host {

class EventLog {
 public:
  virtual ~EventLog() = default;
  // Writes one record. Control bytes in `text` are sent as \xNN, so it stays one line.
  virtual void Record(std::string_view text) = 0;
};

// The log of program `ident` ("qvldoor", "qvledit", "qvlscan"): when QVL_SYSLOG is 1,
// syslog(3) with that ident and the process id, facility user, priority info. When
// QVL_SYSLOG_SOCKET also names a socket path, the records go to that datagram socket
// instead of the system's, in the form syslog(3) sends
// ("<14>Mmm dd hh:mm:ss ident[pid]: text"). Otherwise a log that keeps nothing. Sending
// never fails a run: a record that cannot be delivered is dropped.
std::unique_ptr<EventLog> OpenEventLog(const Env& env, const std::string& ident);

// True when QVL_TRACE, a list of subjects separated by commas, names `subject` ("keys").
bool TraceWanted(const Env& env, std::string_view subject);

// `text` with every byte below 0x20, 0x7F and every byte from 0x80 up written as \xNN, so a
// record is one line of plain ASCII (0x9B, the 8-bit CSI, never reaches a log viewer).
std::string OneLine(std::string_view text);

}  // namespace host
