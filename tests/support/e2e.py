"""What the door's end-to-end scripts (tests/door/*_e2e.py) share: the sample board in a
temporary directory (Board), the door run for a caller on a socket pair whose screen is read
through pyte (Caller), the walk from the menu to the phone entry, the subscription file's
records, a stand-in for the system log, and the door in a tmux pane (door_in_tmux).

A script puts this folder on sys.path and imports it; the build directory is the first
argument of the script's command line (SCRIPT BUILD_DIR [unittest names...]).
"""
import codecs
import datetime
import fcntl
import itertools
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from socket_reader import SocketReader

try:
    import pyte
except ImportError:  # the tests that need it are skipped
    pyte = None

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
DOOR = os.path.join(BUILD, "qvldoor")
BOARD_TOOL = os.path.join(BUILD, "qvlboard")

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")


def golden(name):
    """The rows of an expected screen in tests/golden/ (shared with the C++ tests)."""
    with open(os.path.join(GOLDEN, name), encoding="utf-8") as f:
        return f.read().split("\n")[:-1]


MENU = golden("menu.txt")
ALICE_PHONE = "2175550175"


def poll(predicate, timeout=8.0, step=0.01):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


class Board:
    """The sample board in a temporary directory; the node directory is NODE1. Without
    `ra_drop_files` the node has no DORINFO1.DEF and EXITINFO.BBS, as on a board that writes
    DOOR32.SYS or DOOR.SYS instead."""

    def __init__(self, root=None, ra_drop_files=True):
        self.tmp = tempfile.TemporaryDirectory(prefix="qvldoor-e2e-")
        self.root = root or os.path.join(self.tmp.name, "board")
        subprocess.run([BOARD_TOOL, self.root], check=True, stdout=subprocess.DEVNULL)
        self.node = os.path.join(self.root, "NODE1")
        if not ra_drop_files:
            for name in ("DORINFO1.DEF", "EXITINFO.BBS"):
                os.remove(os.path.join(self.node, name))
        self.env = dict(os.environ)
        for name in [n for n in self.env if n.startswith("QVL_")] + ["COMSPEC", "SHELL", "OUTBUFF"]:
            self.env.pop(name, None)
        self.env["QVL_DRIVE_C"] = self.root
        self.env["PATH"] = os.path.join(self.root, "RA") + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        # The doors of the tests offer their nodes here, never in the user's own /tmp/qvl-UID,
        # where they would hold the nodes of a board on the same machine and show in its list.
        self.env["QVL_WATCH_DIR"] = os.path.join(self.tmp.name, "watch")

    def path(self, name, node=None):
        return os.path.join(node or self.node, name)

    def dorinfo(self, node=None):
        with open(self.path("DORINFO1.DEF", node), "rb") as f:
            return f.read().decode("cp437").split("\r\n")[:12]

    def set_dorinfo(self, changes, node=None):
        lines = self.dorinfo(node)
        for index, value in changes.items():
            lines[index] = value
        with open(self.path("DORINFO1.DEF", node), "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode("cp437"))

    def remote(self, node=None):
        self.set_dorinfo({3: "COM1", 4: "19200 BAUD,N,8,1"}, node)

    def read(self, name, node=None):
        with open(self.path(name, node), "rb") as f:
            return f.read()

    def write(self, name, data, node=None):
        with open(self.path(name, node), "wb") as f:
            f.write(data)

    def close(self):
        self.tmp.cleanup()


def pstring(data, offset, size):
    n = min(data[offset], size)
    return data[offset + 1:offset + 1 + n].decode("cp437")


def encode_record(name, recno, security, start, end, days):
    def ps(text, size):
        raw = text.encode("cp437")[:size]
        return bytes([len(raw)]) + raw + bytes(size - len(raw))
    return ps(name, 35) + struct.pack("<HH", recno, security) + ps(start, 8) + ps(end, 8) + struct.pack("<h", days)


def decode_records(data):
    out = []
    for i in range(0, len(data) - len(data) % 60, 60):
        r = data[i:i + 60]
        out.append((pstring(r, 0, 35), struct.unpack_from("<H", r, 36)[0], struct.unpack_from("<H", r, 38)[0],
                     pstring(r, 40, 8), pstring(r, 49, 8), struct.unpack_from("<h", r, 58)[0]))
    return out


def login_date(board, node=None):
    return pstring(board.read("EXITINFO.BBS", node), 426, 8).replace("-", "/")


def plus_days(date, days):
    d = datetime.datetime.strptime(date, "%m/%d/%y") + datetime.timedelta(days=days)
    return d.strftime("%m/%d/%y")


class SyslogCapture:
    """A stand-in for the system log: a datagram socket the door reaches through QVL_SYSLOG=1
    and QVL_SYSLOG_SOCKET; texts() are the records' texts after "qvldoor[pid]: "."""

    def __init__(self, board):
        self.path = os.path.join(board.tmp.name, "log")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(self.path)
        self.sock.setblocking(False)
        self.env = {"QVL_SYSLOG": "1", "QVL_SYSLOG_SOCKET": self.path}

    def texts(self, ident="qvldoor"):
        out = []
        while True:
            try:
                record = self.sock.recv(4096).decode("utf-8")
            except BlockingIOError:
                return out
            head, _, text = record.partition("]: ")
            if " %s[" % ident in head:
                out.append(text)


class Caller:
    """The door run for one remote caller on a socket pair, the caller's screen in pyte."""

    def __init__(self, board, args=(), node=None, env=None, com1=True, prepare=None, prefix="",
                 terminal=None):
        """terminal: a pty's slave end, the door's standard input and output and its
        controlling terminal (as when it is started from the sysop's terminal)."""
        self.sock, door_end = socket.socketpair()
        fd = door_end.fileno()
        e = dict(board.env)
        e.update({"QVL_CONSOLE": "none"})
        if com1:
            e["QVL_COM1"] = "%sfd:%d" % (prefix, fd)
        # A "utf8:" caller's terminal decodes UTF-8 and needs no help to clear its screen.
        self.utf8 = "utf8:" in prefix
        self.telnet = "telnet:" in prefix
        self.decoder = codecs.getincrementaldecoder("utf-8")()
        e.update(env or {})
        if prepare:
            prepare(fd)  # e.g. a DOOR32.SYS naming the descriptor
        def on_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        std = terminal if terminal is not None else subprocess.DEVNULL
        self.proc = subprocess.Popen([DOOR] + list(args), cwd=node or board.node, env=e, pass_fds=(fd,),
                                     stdin=std, stdout=std, stderr=subprocess.PIPE,
                                     preexec_fn=on_terminal if terminal is not None else None)
        door_end.close()
        self.screen = pyte.Screen(80, 25) if pyte else None
        self.stream = pyte.Stream(self.screen) if pyte else None
        self.reader = SocketReader(self.sock, self._feed)
        self.raw = self.reader.raw
        self.lock = self.reader.lock

    def _feed(self, data):
        if self.stream:
            if self.telnet:  # the door's option offers (it sends no other command)
                data = re.sub(rb"\xff[\xfb-\xfe].", b"", data)
            if self.utf8:
                text = self.decoder.decode(data)
            else:
                # A BBS terminal clears its screen on form feed.
                text = data.decode("cp437").replace("\x0c", "\x1b[2J\x1b[H")
            self.stream.feed(text)

    def lines(self):
        with self.lock:
            return [l.rstrip() for l in self.screen.display]

    def shows(self, text):
        return any(text in l for l in self.lines())

    def wait(self, *texts, timeout=8.0):
        """Waits until the screen shows one of the texts; returns the first it shows."""
        seen = []

        def shown():
            seen[:] = [t for t in texts if self.shows(t)]
            return seen
        if not poll(shown, timeout):
            raise AssertionError("caller never saw %r; screen:\n%s" % (texts[0], "\n".join(self.lines())))
        return seen[0]

    def wait_menu(self):
        self.wait("Enter your choice: ")

    def wait_expiry(self, days):
        """Waits for the sign-up's expiry line and returns the start date the door used: the
        door takes today's date when it starts, which is yesterday's after a midnight."""
        today = datetime.date.today()
        starts = [(today - datetime.timedelta(days=d)).strftime("%m/%d/%y") for d in (0, 1)]
        texts = [" Your Account will Expire on " + plus_days(start, days) for start in starts]
        return starts[texts.index(self.wait(*texts))]

    def send(self, keys):
        for k in keys:
            with self.lock:
                seen = len(self.raw)
            self.sock.sendall(k.encode("cp437"))
            # A key is typed once the door answered the previous one (its echo, a new screen).
            poll(lambda: len(self.raw) > seen, 2.0, 0.005)
            time.sleep(0.03)

    def phone(self, digits, correct="y"):
        # A fresh entry: the prompt with nothing typed after its "(".
        self.wait(" Enter one of the Phone Numbers you Logged On With  (", )
        if not poll(lambda: " Enter one of the Phone Numbers you Logged On With  (" in self.lines()):
            raise AssertionError("no fresh phone entry:\n" + "\n".join(self.lines()))
        self.send(digits)
        self.wait("Is this Correct ?")
        self.send(correct)

    def hang_up(self):
        """H at the menu and Y to the question; the door's exit code and standard error."""
        self.send("h")
        self.wait("Are Out Sure ?")
        self.sock.sendall(b"y")
        return self.finish()

    def finish(self, timeout=10.0):
        try:
            self.proc.wait(timeout)
        finally:
            self.sock.close()
        err = self.proc.stderr.read().decode("utf-8")  # the final lines come as UTF-8
        self.proc.stderr.close()
        return self.proc.returncode, err


@unittest.skipUnless(pyte, "python3-pyte is not installed")
def road_to_phone(caller, first=""):
    """Reads both texts from the menu and starts the questionnaire, up to the phone entry;
    `first` is the start of the name the menu prompt shows."""
    for key in "ab":
        caller.wait("Enter your choice: " + first)
        caller.send(key)
        caller.wait("Press [Enter] to return to the menu")
        caller.send("\r")
    caller.wait("Enter your choice: " + first)
    caller.send("c")
    caller.wait("Did you Read the Disclaimer and BBS Regulations ?")
    caller.send("y")




def crlf(lines):
    return "".join(l + "\r\n" for l in lines).encode("cp437")



def cpu_ticks(pid):
    """The processor time a process has used so far, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])



TMUX_SESSIONS = itertools.count()


def door_in_tmux(test, board, env_args, rows=25, door_args=(), program=DOOR):
    """Starts the door in local mode on `board` (or another program of the suite) in a tmux
    session of 80 x `rows`, ended when the test is; returns tmux's command, a reader of the
    pane's rows and a wait until a predicate holds on them (the test fails with the pane shown
    when it never does)."""
    tmux = ["tmux", "-L", "qvldoor-e2e-%d-%d" % (os.getpid(), next(TMUX_SESSIONS))]
    cmd = " ".join(list(env_args) + ["QVL_DRIVE_C=" + board.root, "PATH=" + board.env["PATH"],
                                     program] + list(door_args))
    subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", str(rows), "-c",
                           board.node, cmd + "; echo EXIT=$?; sleep 30"], check=True)
    test.addCleanup(lambda: subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL))

    def pane():
        return subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout.split("\n")

    def wait_pane(pred, timeout=8.0):
        ok = poll(lambda: pred(pane()), timeout, 0.05)
        test.assertTrue(ok, "\n".join(pane()))
    return tmux, pane, wait_pane


