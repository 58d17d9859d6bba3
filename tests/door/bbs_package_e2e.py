#!/usr/bin/env python3
"""qvldoor as a door of a Linux BBS package that runs its doors under a pty: the built binary,
the drop files that package wrote (bbs_package/), the door's standard input, output and error
one pty whose master end is the caller's terminal, as the package starts a door. Also the
connection on standard streams that are a socket (inetd) and the lines meant for the sysop,
which must never reach the caller.

usage: bbs_package_e2e.py BUILD_DIR [unittest names...]
"""
import fcntl
import os
import pty
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e  # noqa: E402  (reads BUILD_DIR from the same command line)
from e2e import SyslogCapture, poll  # noqa: E402
from socket_reader import SocketReader  # noqa: E402

try:
    import pyte
except ImportError:
    pyte = None

HERE = os.path.dirname(os.path.abspath(__file__))
CAPTURED = os.path.join(HERE, "bbs_package")
# What the door writes for the sysop: never for the caller's eyes.
CONSOLE_LINES = [b"qvldoor:", b"FOSSIL", b"Normal Termination"]


class PackageBoard:
    """A door folder as a sysop sets one up for the package: the text screens of the sample
    board, an empty UserData.Dat, no CONFIG.RA or USERS.BBS; the drop file in a folder of its
    own, as the package keeps it (drop/node1/DOOR.SYS)."""

    def __init__(self, drop_name="DOOR.SYS", as_name=None):
        self.tmp = tempfile.TemporaryDirectory(prefix="qvldoor-pkg-")
        sample = os.path.join(self.tmp.name, "sample")
        subprocess.run([e2e.BOARD_TOOL, sample], check=True, stdout=subprocess.DEVNULL)
        self.door = os.path.join(self.tmp.name, "qvl")
        os.mkdir(self.door)
        for name in ("DISCLAIM.ANS", "DISCLAIM.ASC", "REGS.ANS", "REGS.ASC"):
            shutil.copy(os.path.join(sample, "NODE1", name), self.door)
        open(os.path.join(self.door, "UserData.Dat"), "wb").close()
        self.drop_dir = os.path.join(self.tmp.name, "drop", "node1")
        os.makedirs(self.drop_dir)
        self.drop = os.path.join(self.drop_dir, as_name or drop_name)
        shutil.copy(os.path.join(CAPTURED, drop_name), self.drop)
        # The package hands the door only the entry's env: nothing of the test's QVL_ settings.
        self.env = {"PATH": "/usr/bin:/bin", "TERM": "xterm"}

    def args(self, length="365", node="1"):
        return [e2e.DOOR, "-D", self.drop, "-N", node, length]

    def records(self):
        with open(os.path.join(self.door, "UserData.Dat"), "rb") as f:
            return e2e.decode_records(f.read())

    def close(self):
        self.tmp.cleanup()


class PtyMaster:
    """A pty's master end read and written as a socket is."""

    def __init__(self, fd):
        self.fd = fd

    def recv(self, size):
        return os.read(self.fd, size)

    def sendall(self, data):
        os.write(self.fd, data)

    def close(self):
        os.close(self.fd)


class CallerEnd:
    """The caller's end of the door's line (a socket, or a pty's master end): what the door
    sent (raw bytes, and a pyte screen of an xterm-type terminal, which takes a form feed as
    a line feed), and keys to send."""

    def __init__(self, proc, line):
        self.proc, self.line = proc, line
        self.screen = pyte.Screen(80, 25) if pyte else None
        self.stream = pyte.ByteStream(self.screen) if pyte else None
        # The package decodes the door's code page 437 and re-encodes it for the caller.
        self.reader = SocketReader(line, self._show)
        self.lock = self.reader.lock

    def _show(self, data):
        if self.stream:
            self.stream.feed(data.decode("cp437").encode("utf-8"))

    def close(self):
        self.line.close()

    def seen(self):
        with self.lock:
            return bytes(self.reader.raw)

    def lines(self):
        with self.lock:
            return [l.rstrip() for l in self.screen.display]

    def wait(self, text, timeout=8.0):
        if not poll(lambda: text.encode("cp437") in self.seen(), timeout):
            raise AssertionError("caller never saw %r; got %r" % (text, self.seen()[-400:]))

    def send(self, keys):
        for k in keys:
            before = len(self.seen())
            self.line.sendall(k.encode("cp437"))
            poll(lambda: len(self.seen()) > before, 2.0, 0.005)

    def hang_up_from_menu(self):
        self.wait("Enter your choice: ")
        self.send("h")
        self.wait("Are Out Sure ?")
        self.send("y")
        return self.proc.wait(10)


def on_pty(argv, cwd, env, rows=25, cols=80):
    """Runs argv as the package runs a door: a new session whose controlling terminal is a
    pty, the pty's slave its standard input, output and error; the caller is the master."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def session():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave, stderr=slave,
                            preexec_fn=session)
    os.close(slave)
    return CallerEnd(proc, PtyMaster(master))


def on_socket(argv, cwd, env, std=(0, 1, 2)):
    """Runs argv with one end of a socket pair as the standard streams `std` (inetd gives all
    three) and inherited as well, its number in place of {fd} in QVL_COM1; the caller is the
    other end."""
    caller_sock, door_sock = socket.socketpair()
    fd = door_sock.fileno()
    env = dict(env, QVL_COM1=env["QVL_COM1"].replace("{fd}", str(fd)))
    streams = [fd if n in std else subprocess.DEVNULL for n in (0, 1, 2)]
    proc = subprocess.Popen(argv, cwd=cwd, env=env, pass_fds=(fd,), stdin=streams[0],
                            stdout=streams[1], stderr=streams[2])
    door_sock.close()
    return CallerEnd(proc, caller_sock)


class ConsoleLinesStayOffTheLine(unittest.TestCase):
    """Standard error is the caller's line: under the package's pty, under inetd, and a socket
    that is both the line's descriptor and standard error. The FOSSIL lines, the termination
    line and the not-found lines go to the system log, to QVL_ERRLOG, or nowhere."""

    def test_console_lines_go_to_the_log_or_the_file_never_to_the_caller(self):
        cases = [  # how the door is started, QVL_COM1, where the lines go
            ("pty", "stdio", "syslog"),
            ("pty", "stdio", "file"),
            ("socket", "telnet:stdio", "syslog"),
            ("socket", "fd:{fd}", "nowhere"),  # the line's own descriptor
        ]
        for how, com1, dest in cases:
            with self.subTest(how=how, com1=com1, dest=dest):
                b = PackageBoard()
                self.addCleanup(b.close)
                log = SyslogCapture(b)
                self.addCleanup(log.sock.close)
                errlog = os.path.join(b.tmp.name, "qvldoor-console.log")
                env = dict(b.env, QVL_COM1=com1)
                if dest == "syslog":
                    env.update(log.env)
                elif dest == "file":
                    env["QVL_ERRLOG"] = errlog
                if how == "pty":
                    c = on_pty(b.args(), b.door, env)
                elif com1 == "fd:{fd}":
                    c = on_socket(b.args(), b.door, env, std=(2,))
                else:
                    c = on_socket(b.args(), b.door, env)
                self.assertEqual(c.hang_up_from_menu(), 0)
                poll(lambda: False, 0.2)  # anything still on its way to the caller
                c.close()
                seen = c.seen()
                for text in CONSOLE_LINES:
                    self.assertNotIn(text, seen)
                expected = ["CONFIG.RA: not found in %s or along PATH" % b.door,
                            "USERS.BBS: not found at %s/Users.BBS" % b.door,
                            "\u25a0 De-initializing FOSSIL", " Normal Termination "]
                records = log.texts()
                if dest == "syslog":
                    for line in expected:
                        self.assertIn(line, records)
                    self.assertTrue(records[-1].endswith("; exit code 0"), records)
                else:
                    self.assertEqual(records, [])
                if dest == "file":
                    with open(errlog, encoding="utf-8") as f:
                        lines = f.read().splitlines()
                    expected[:2] = ["qvldoor: " + line for line in expected[:2]]
                    for line in expected:
                        self.assertIn(line, lines)
                    self.assertEqual(lines[-1], " Normal Termination ")
                else:
                    self.assertFalse(os.path.exists(errlog))

    def test_standard_error_elsewhere_still_gets_the_lines(self):
        # A pipe beside the pty is the sysop's, not the caller's: the lines stay there.
        b = PackageBoard()
        self.addCleanup(b.close)
        master, slave = pty.openpty()
        proc = subprocess.Popen(b.args(), cwd=b.door, env=dict(b.env, QVL_COM1="stdio"),
                                stdin=slave, stdout=slave, stderr=subprocess.PIPE)
        os.close(slave)
        c = CallerEnd(proc, PtyMaster(master))
        self.assertEqual(c.hang_up_from_menu(), 0)
        err = proc.stderr.read().decode("utf-8")
        proc.stderr.close()
        c.close()
        self.assertEqual(err.splitlines()[-1], " Normal Termination ")
        self.assertIn("qvldoor: CONFIG.RA: not found in %s or along PATH" % b.door, err.splitlines())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=1)
