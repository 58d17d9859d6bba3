// The node watch: a sysop attaches a terminal to a running door (qvlwatch) and detaches it
// again while the call goes on. A door that owns its node keeps three entries in its user's
// rendezvous folder: node-N.lock (locked for the life of the door, so a door that is killed
// leaves nothing that stops the next one on the node), node-N.status (the node list's line,
// kept current by the door) and node-N.sock, the unix socket on which a watcher hands over
// its terminal descriptor (SCM_RIGHTS). Only the door's own user and root may attach: the
// folder lets nobody else in, and the door checks each peer's credentials besides.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/env.h"

namespace host {

// The rendezvous folder of the user running this program: QVL_WATCH_DIR when set, else
// /tmp/qvl-UID. Created with mode 0700 when missing. nullopt (why in *problem) unless it is a
// folder (not a link) owned by this user with no access for group or others.
std::optional<std::string> OwnWatchDir(const Env& env, std::string* problem);

// This process's id.
long OwnProcessId();
// The resolved absolute path of folder `path` ("": the current directory), or `path` as it
// is when it cannot be resolved.
std::string RealFolder(const std::string& path);

// A watcher's request as the door received it.
struct WatchRequest {
  int Connection = -1;   // the watcher's end stays open while it watches
  int Terminal = -1;     // the terminal descriptor it handed over (-1: none came)
  std::string TermType;  // the watcher's TERM
  bool Allowed = false;  // the peer is the door's own user or root
};

// The door's side: the claim on its node in the rendezvous folder.
class WatchPoint {
 public:
  // Claims node `node` in `dir`; nullptr when another running door holds it or the socket
  // cannot be made (*problem says why for the latter).
  static std::unique_ptr<WatchPoint> Claim(const std::string& dir, int node, std::string* problem);
  ~WatchPoint();
  WatchPoint(const WatchPoint&) = delete;
  WatchPoint& operator=(const WatchPoint&) = delete;

  int ListenFd() const { return listen_; }
  // The next watcher that has connected (never blocks for a connection; waits a moment at
  // most for the request of one that has); nullopt when none is waiting.
  std::optional<WatchRequest> Accept();
  // The node list's line: written to node-N.status when it changed.
  void Publish(const std::string& statusText);

 private:
  WatchPoint() = default;
  std::string base_;  // dir/node-N
  int lock_ = -1;
  int listen_ = -1;
  std::string published_;
};

// Sends one reply line on a watcher's connection (never blocks for long).
void ReplyToWatcher(int connection, std::string_view line);
// The watcher's side of a connection while it watches: true when it is still there; a
// resize note from it runs onResize.
bool WatcherStillThere(int connection, const std::function<void()>& onResize);

// --- qvlwatch's side ---

// A running door's node as found in a rendezvous folder.
struct RunningNode {
  int Node = 0;
  std::string Socket;      // the door's socket
  std::string StatusText;  // its node-N.status
  std::string Rendezvous;  // the folder it was found in (its user's alone)
};

// The running doors in the rendezvous folders this user may reach: QVL_WATCH_DIR when set;
// else this user's /tmp/qvl-UID, and for root every /tmp/qvl-UID. A node whose lock nobody
// holds (its door has ended or was killed) is left out.
std::vector<RunningNode> ListRunningNodes(const Env& env);

// Hands this program's terminal (standard input) to the door on `socket` and waits until the
// door gives it back or ends; a resize of the terminal is passed on to the door. A door of
// another user (root watching it) gets a pty of this program's instead, which it relays to
// and from its terminal, so the other user's process never holds this terminal.
struct AttachOutcome {
  bool Connected = false;
  std::string Reply;  // the first line: "ok" or why not
  std::string Last;   // after "ok": "detached", or empty when the door ended
  std::string Error;  // the connect's error when not Connected
};
AttachOutcome AttachTerminal(const std::string& socket, const std::string& termType);

}  // namespace host
