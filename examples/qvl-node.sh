#!/bin/sh
# Starts qvldoor for one node: qvl-node.sh NODE_DIR [qvldoor arguments]
#
# QVL_BOARD    the board's root (default /srv/bbs): drive C: of the board's DOS paths, and
#              its RA folder (QVL_RA_DIR, default $QVL_BOARD/RA) holds CONFIG.RA
# QVL_COM1     the caller's line (default telnet:stdio: the telnet connection on the
#              standard streams, as systemd's Accept=yes and inetd hand it over)
# QVL_ERRLOG   a file for this script's standard error and the door's last lines, which
#              would otherwise be on the connection (inetd); the door itself keeps them off
#              the caller's line as well, into this file
set -eu
if [ $# -lt 1 ]; then
  echo "usage: qvl-node.sh NODE_DIR [SubscriptionLength [FlagOption]]" >&2
  exit 64
fi
node_dir=$1
shift
board=${QVL_BOARD:-/srv/bbs}
export QVL_DRIVE_C="${QVL_DRIVE_C:-$board}"
export PATH="${QVL_RA_DIR:-$board/RA}:${PATH:-/usr/bin:/bin}"
export QVL_COM1="${QVL_COM1:-telnet:stdio}"
if [ -n "${QVL_ERRLOG:-}" ]; then exec 2>>"$QVL_ERRLOG"; fi
cd "$node_dir" || exit 6
exec qvldoor "$@"
