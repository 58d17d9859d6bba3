#!/usr/bin/env python3
"""qvldoor as a door of a Linux BBS package that runs its doors under a pty: the built binary,
the drop files that package wrote (bbs_package/), the door's standard input, output and error
one pty whose master end is the caller's terminal, as the package starts a door. Also the
connection on standard streams that are a socket (inetd) and the lines meant for the sysop,
which must never reach the caller.

usage: bbs_package_e2e.py BUILD_DIR [unittest names...]
"""
import datetime
import fcntl
import os
import pty
import re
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
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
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
        """Waits for text in what the door sent, or, with pyte, on the caller's screen."""
        def there():
            return text.encode("cp437") in self.seen() or (pyte and text in self.screen_text())
        if not poll(there, timeout):
            raise AssertionError("caller never saw %r; got %r" % (text, self.seen()[-400:]))

    def send(self, keys):
        for k in keys:
            before = len(self.seen())
            self.line.sendall(k.encode("cp437"))
            poll(lambda: len(self.seen()) > before, 2.0, 0.005)

    def screen_text(self):
        return "\n".join(self.lines())

    def sign_up(self):
        """Reads both texts, answers the questionnaire; the screen right after each choice
        is kept in `after` (A, B)."""
        self.after = {}
        for key in "AB":
            self.wait("Enter your choice: ")
            self.send(key)
            for _ in range(10):  # page through: "More? (Y,n)" until the return prompt
                poll(lambda: "More?" in self.screen_text() or "Press [Enter]" in self.screen_text())
                self.after.setdefault(key, self.screen_text())
                if "Press [Enter]" in self.screen_text():
                    break
                self.send("Y")
            self.send("\r")
        self.wait("Enter your choice: ")
        self.send("C")
        self.wait("Did you Read the Disclaimer and BBS Regulations ?")
        self.send("Y")

    def hang_up_from_menu(self):
        self.wait("Enter your choice: ")
        self.send("h")
        self.wait("Are Out Sure ?")
        self.send("y")
        return self.proc.wait(10)


def on_pty(argv, cwd, env, rows=25, cols=80):
    """Runs argv as the package runs a door: a new session whose controlling terminal is a
    pty, the pty's slave its standard input, output and error; the caller is the master.
    {tty} in QVL_COM1 becomes the slave's device path."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    if "QVL_COM1" in env:
        env = dict(env, QVL_COM1=env["QVL_COM1"].replace("{tty}", os.ttyname(slave)))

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


def menu_entry(name):
    """The args, env and cwd of one door entry of examples/enigma-bbs-menu.hjson, and its
    cmd: the text between `name: {` and the next entry, read as the package's HJSON would
    have it for these simple values."""
    with open(os.path.join(EXAMPLES, "enigma-bbs-menu.hjson")) as f:
        text = re.sub(r"^\s*//.*$", "", f.read(), flags=re.M)
    block = re.search(r"^%s: \{(.*?)^\}" % name, text, re.M | re.S).group(1)
    value = lambda key: re.search(r"\b%s: (.+)" % key, block).group(1).strip()
    return {
        "cmd": value("cmd"),
        "args": re.findall(r'"([^"]*)"', value("args")),
        "env": dict(re.findall(r'(\w+): "([^"]*)"', value("env"))),
        "io": value("io"),
        "dropFileType": value("dropFileType"),
    }


def fill(args, **values):
    """The package's {name} placeholders in an entry's args."""
    return [re.sub(r"\{(\w+)\}", lambda m: str(values[m.group(1)]), a) for a in args]


def today_plus(days):
    return (datetime.date.today() + datetime.timedelta(days=days)).strftime("%m/%d/%y")


def stub_oputil(folder, known_ids):
    """An oputil.js that logs its arguments and answers `user info ID` as the package's does:
    "Username : undefined" for an id it does not know."""
    path = os.path.join(folder, "oputil.js")
    with open(path, "w") as f:
        f.write('#!/bin/sh\necho "$*" >> calls.log\n'
                'if [ "$1 $2" = "user info" ]; then\n'
                '  case " %s " in *" $3 "*) echo "Username     : someone";;\n'
                '  *) echo "Username     : undefined";; esac\nfi\n' % " ".join(map(str, known_ids)))
    os.chmod(path, 0o755)
    return os.path.join(folder, "calls.log")


@unittest.skipUnless(pyte, "python3-pyte is not installed")
class PackageRecipe(unittest.TestCase):
    """The README's recipe for the package: the two menu entries of the example run as the
    package runs them, on the drop files it wrote, and the expiry wrapper on what they
    stored."""

    def test_door_sys_entry_clears_signs_up_without_phone_and_the_wrapper_ends_it(self):
        entry = menu_entry("doorQvlSignup")
        self.assertEqual((entry["io"], entry["dropFileType"]), ("stdio", "DOOR"))
        b = PackageBoard()
        self.addCleanup(b.close)
        log = SyslogCapture(b)
        self.addCleanup(log.sock.close)
        args = fill(entry["args"], dropFilePath=b.drop, node=1)
        args[-1] = "0"  # a subscription of 0 days: run out at once, for the expiry run below
        c = on_pty([e2e.DOOR] + args, b.door, {**b.env, **entry["env"], **log.env})
        self.addCleanup(c.close)
        c.sign_up()
        c.wait(" Your Account will Expire on " + today_plus(0))
        self.assertEqual(c.proc.wait(10), 0)
        seen = c.seen()
        # An xterm-type terminal ignores a form feed: each clear is ESC [2J ESC [H instead,
        # so the disclaimer stands alone on the screen.
        self.assertNotIn(b"\x0c", seen)
        self.assertIn(b"\x1b[2J\x1b[H", seen)
        self.assertTrue(c.after["A"].startswith(" DISCLAIM"), c.after["A"])
        self.assertNotIn("Quorval Service", c.after["A"])
        self.assertNotIn(b"Security Check", seen)
        for text in CONSOLE_LINES:
            self.assertNotIn(text, seen)
        # DOOR.SYS line 10, the real name; line 26, user id 2, stored as record 1.
        self.assertEqual(b.records(), [("Alice Walker", 1, 30, today_plus(0), today_plus(0), 0)])
        self.assertEqual(log.texts()[-1], 'node 1, caller "Alice Walker": signed up, expires %s; '
                                          'phone check off; exit code 0' % today_plus(0))

        # The expiry run: the wrapper names the package's user id, and refuses an unknown one.
        with open(os.path.join(b.door, "UserData.Dat"), "ab") as f:
            f.write(e2e.encode_record("Nobody Known", 6, 30, "01/01/20", "01/02/20", 1))
        calls = stub_oputil(b.tmp.name, known_ids=[2])
        wrapper = os.path.abspath(os.path.join(EXAMPLES, "qvl-expire-enigma"))
        scan = subprocess.run([os.path.join(e2e.BUILD, "qvlscan"), "--expire-command", wrapper],
                              cwd=b.door, env=dict(b.env, ENIGMA_DIR=b.tmp.name),
                              capture_output=True, text=True, timeout=20)
        self.assertEqual(scan.returncode, 1, scan.stdout + scan.stderr)  # one failure
        with open(calls) as f:
            self.assertEqual(f.read().splitlines(),
                             ["user info 2", "user group 2 ~subscribers", "user info 7"])
        self.assertIn("no ENiGMA user with id 7", scan.stdout + scan.stderr)
        with open(os.path.join(b.door, "QVL1.log"), "rb") as f:
            logged = f.read().decode("cp437")
        self.assertIn("UserName Alice Walker", logged)
        self.assertNotIn("Nobody Known", logged)

    def test_door32_entry_through_the_bridge(self):
        entry = menu_entry("doorQvlSignup32")
        self.assertEqual((entry["io"], entry["dropFileType"]), ("socket", "DOOR32"))
        self.assertEqual(os.path.basename(entry["cmd"]), "qvl-enigma-bridge")
        b = PackageBoard("door32.sys")
        self.addCleanup(b.close)
        # The package listens on a port of its own for the door ({srvPort}): the caller's end.
        server = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(server.close)
        server.settimeout(10)
        args = fill(entry["args"], srvPort=server.getsockname()[1], dropFilePath=b.drop, node=1)
        self.assertEqual(os.path.basename(args[1]), "qvldoor")
        args[1] = e2e.DOOR
        bridge = os.path.join(EXAMPLES, "qvl-enigma-bridge")
        door_pty = on_pty([bridge] + args, b.door, dict(b.env, **entry["env"]))
        self.addCleanup(door_pty.close)
        conn, _ = server.accept()
        c = CallerEnd(door_pty.proc, conn)
        self.addCleanup(c.close)
        c.sign_up()
        c.wait(" Your Account will Expire on " + today_plus(365))
        self.assertEqual(c.proc.wait(10), 0)
        self.assertNotIn(b"\xff\xfb", c.seen())  # raw bytes: no telnet on this connection
        self.assertNotIn(b"\x0c", c.seen())
        # DOOR32.SYS line 7, the user name (the handle); line 5, user id 2.
        self.assertEqual(b.records(), [("alicew", 1, 30, today_plus(0), today_plus(365), 365)])

    def test_bridge_without_a_listener_ends_with_1(self):
        bridge = os.path.join(EXAMPLES, "qvl-enigma-bridge")
        port = socket.create_server(("127.0.0.1", 0))
        free = port.getsockname()[1]
        port.close()  # nothing listens there now
        r = subprocess.run([bridge, str(free), "/bin/true"], capture_output=True, timeout=10)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(subprocess.run([bridge, "1"], capture_output=True).returncode, 64)


class ConsoleLinesStayOffTheLine(unittest.TestCase):
    """Standard error is the caller's line: under the package's pty, under inetd, and a socket
    that is both the line's descriptor and standard error. The FOSSIL lines, the termination
    line and the not-found lines go to the system log, to QVL_ERRLOG, or nowhere."""

    def test_console_lines_go_to_the_log_or_the_file_never_to_the_caller(self):
        cases = [  # how the door is started, QVL_COM1, where the lines go
            ("pty", "stdio", "syslog"),
            ("pty", "stdio", "file"),
            ("pty", "{tty}", "syslog"),  # the pty's device opened again: the same terminal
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
                    # A record is plain ASCII: the square's UTF-8 bytes are written as \xNN.
                    for line in expected:
                        self.assertIn(line.replace("\u25a0", "\\xE2\\x96\\xA0"), records)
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
