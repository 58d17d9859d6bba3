#!/usr/bin/env python3
"""qvldoor end to end: the built binary on the sample board in a temporary directory.

The caller sits on one end of a socket pair (QVL_COM1=fd:N) and sees the door through a
terminal emulator (pyte); the console is headless, so the door's last lines arrive on
standard error. The local-terminal test runs the door in tmux, the security test hands the
door a pty on its standard streams as a BBS might.

usage: door_e2e.py BUILD_DIR [unittest names...]
"""
import codecs
import datetime
import fcntl
import itertools
import os
import pty
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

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
    """The sample board in a temporary directory; the node directory is NODE1."""

    def __init__(self, root=None):
        self.tmp = tempfile.TemporaryDirectory(prefix="qvldoor-e2e-")
        self.root = root or os.path.join(self.tmp.name, "board")
        subprocess.run([BOARD_TOOL, self.root], check=True, stdout=subprocess.DEVNULL)
        self.node = os.path.join(self.root, "NODE1")
        self.env = dict(os.environ)
        for name in [n for n in self.env if n.startswith("QVL_")] + ["COMSPEC", "SHELL", "OUTBUFF"]:
            self.env.pop(name, None)
        self.env["QVL_DRIVE_C"] = self.root
        self.env["PATH"] = os.path.join(self.root, "RA") + ":" + os.environ.get("PATH", "/usr/bin:/bin")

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
        self.raw = bytearray()
        self.lock = threading.Lock()
        self.screen = pyte.Screen(80, 25) if pyte else None
        self.stream = pyte.Stream(self.screen) if pyte else None
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = self.sock.recv(4096)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.raw += data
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


class DoorE2E(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.board.remote()

    def tearDown(self):
        self.board.close()

    def test_signup_road(self):
        b = self.board
        log = SyslogCapture(b)
        c = Caller(b, ["30", "ON"], env=log.env)
        c.wait_menu()
        lines = c.lines()
        self.assertEqual(lines[:len(MENU)], MENU)
        road_to_phone(c)
        c.phone("5551234567")  # not one of Alice's numbers: asked again
        c.wait("That Phone Number is not any of the Phone Numbers in your User Record")
        c.phone(ALICE_PHONE)
        start = login_date(b)
        c.wait(" Your Account will Expire on " + plus_days(start, 30))
        code, err = c.finish()
        self.assertEqual(code, 0)
        self.assertIn(" Normal Termination ", err)
        recs = decode_records(b.read("UserData.Dat"))
        self.assertEqual(len(recs), 6)
        self.assertEqual(recs[-1], ("ALICE WALKER", 4, 30, start, plus_days(start, 30), 30))
        self.assertEqual(b.read("EXITINFO.BBS")[361] & 0x80, 0)  # A8 cleared by ON
        self.assertEqual(log.texts(), ['node 1, caller "ALICE WALKER": signed up, expires %s; exit code 0'
                                       % plus_days(start, 30)])

    def test_duplicate_refused_lowercase_on_keeps_flag_quick_form(self):
        b = self.board
        start = login_date(b)
        b.write("UserData.Dat", b.read("UserData.Dat") + encode_record("ALICE WALKER", 4, 30, start, start, 0))
        before = b.read("UserData.Dat")
        # The other board's 644-byte EXITINFO.BBS: converted at start, back at the end.
        rec = bytearray(b.read("EXITINFO.BBS"))
        quick = rec[:453] + bytes([rec[475], 1]) + bytes(180) + bytes([3]) + b"TOP" + bytes(5)
        self.assertEqual(len(quick), 644)
        b.write("EXITINFO.BBS", bytes(quick))
        c = Caller(b, ["365", "on"])
        road_to_phone(c)
        c.phone(ALICE_PHONE)
        c.wait(" Your Name is already in the DataBase")
        code, err = c.finish()
        self.assertEqual(code, 0)
        self.assertIn(" Normal Termination ", err)
        self.assertEqual(b.read("UserData.Dat"), before)
        after = b.read("EXITINFO.BBS")
        self.assertEqual(len(after), 644)
        self.assertEqual(after[361] & 0x80, 0x80)  # "on" is not ON: A8 stays
        self.assertEqual(after[635:639], b"\x03TOP")

    def test_caller_hangs_up(self):
        log = SyslogCapture(self.board)
        c = Caller(self.board, env=log.env)
        c.wait_menu()
        c.sock.shutdown(socket.SHUT_RDWR)
        code, err = c.finish()
        self.assertEqual(code, 1)
        self.assertEqual(err.splitlines()[-1], " Carrier Lost ")
        self.assertEqual(log.texts(), ['node 1, caller "ALICE WALKER": carrier lost; exit code 1'])

    def test_time_limit(self):
        self.board.set_dorinfo({11: "1"})
        c = Caller(self.board)
        code, err = c.finish()
        self.assertEqual(code, 2)
        self.assertEqual(err.splitlines()[-1], " Time Limited Exceeded ")

    def test_missing_drop_files(self):
        for name, code, line in (("EXITINFO.BBS", 4, " Exitinfo.BBS not Found "),
                                 ("DORINFO1.DEF", 5, " Dorinfo1.def Not Found ")):
            os.remove(self.board.path(name))
            c = Caller(self.board)
            got, err = c.finish()
            self.assertEqual(got, code)
            self.assertEqual(err.splitlines()[-2:], ["\u25a0 De-initializing FOSSIL", line])
            self.assertEqual(c.raw, b"")  # the caller saw nothing

    def test_fault_report_appends_to_log(self):
        b = self.board
        b.write("EXITINFO.BBS", bytes(300))  # too short for its record
        b.write("PROG_ERR.LOG", b"Run-time error occurred\r\nEarlier\r\n")
        c = Caller(b)
        code, err = c.finish()
        report = ["Run-time error occurred", "Exitcode = 100", "Address of error:",
                  "  Segment: 1", "  Offset:  100"]
        self.assertEqual(code, 100)
        self.assertEqual(err.splitlines()[-5:], report)
        self.assertEqual(b.read("PROG_ERR.LOG").decode(),
                         "Run-time error occurred\r\nEarlier\r\n" + "".join(l + "\r\n" for l in report))

    def test_length_out_of_range_refused(self):
        c = Caller(self.board, ["40000"])
        code, err = c.finish()
        self.assertEqual(code, 7)
        self.assertIn("subscription length 40000 is outside 0..32767", err)
        self.assertEqual(c.raw, b"")

    def test_cursor_and_function_keys_do_nothing_at_the_menu(self):
        c = Caller(self.board, env={"TERM": "xterm"})
        c.wait_menu()
        time.sleep(0.2)
        with c.lock:
            before = len(c.raw)
        # Up, Right, F1 (CSI and SS3 forms), Left, Home, F2..F4, each in a packet of its own
        # and all of them in one packet.
        keys = [b"\x1b[A", b"\x1b[C", b"\x1bOP", b"\x1b[11~", b"\x1bOA", b"\x1bOC", b"\x1b[D",
                b"\x1b[H", b"\x1b[1;2P", b"\x1bOQ", b"\x1bOS", b"\x1b[[A"]
        for k in keys:
            c.sock.sendall(k)
            time.sleep(0.02)
        c.sock.sendall(b"".join(keys))
        time.sleep(0.4)
        with c.lock:
            got = bytes(c.raw[before:])
        # No screen, no page, no echo. The one byte the door may send meanwhile is the
        # inactivity bell, rung when a minute turns while it waits for a key.
        self.assertEqual(got.replace(b"\x07", b""), b"")
        self.assertIsNone(c.proc.poll())
        c.send("h")
        c.wait("Are Out Sure ?")
        c.sock.sendall(b"y")
        code, err = c.finish()
        self.assertEqual(code, 0)
        self.assertIn(" Normal Termination ", err)

    def test_misconfigured_port_fails_with_code_8(self):
        b = self.board
        cases = (("bogus", 8, "not a port value"),
                 ("telnet:fd:7", 8, "descriptor 7 is not open"),
                 ("/dev/null", 8, "not a serial device or pty"),
                 ("utf8:", 8, "no port follows the prefix"),
                 ("none", 0, None))
        runs = [subprocess.Popen([DOOR], cwd=b.node, env=dict(b.env, QVL_COM1=value, QVL_CONSOLE="none"),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                for value, _, _ in cases]
        for (value, want, reason), p in zip(cases, runs):
            lines = p.communicate(timeout=10)[1].decode("utf-8").splitlines()
            self.assertEqual(p.returncode, want, lines)
            at = lines.index("Warning! Fossil Not Detected!")
            if reason is None:
                self.assertNotIn("cannot be used", "\n".join(lines))
                continue
            self.assertTrue(lines[at + 1].startswith('qvldoor: QVL_COM1="%s" cannot be used: ' % value),
                            lines)
            self.assertIn(reason, lines[at + 1])

    def test_utf8_caller_sees_the_frames(self):
        b = self.board
        frame = (b"\x1b[2J\x1b[1;33;44m\xc9" + b"\xcd" * 20 + b"\xbb\x1b[0m\r\n"
                 b"\xba Disclaimer \xb0\xb1\xb2\xdb  \xba\r\n"
                 b"\xc8" + b"\xcd" * 20 + b"\xbc\r\n"
                 b"Press [Enter] to return to the menu \x01")
        b.write("DISCLAIM.ANS", frame)
        c = Caller(b, prefix="utf8:telnet:")
        c.wait_menu()
        c.send("a")
        c.wait("Press [Enter] to return to the menu")
        lines = c.lines()
        self.assertEqual(lines[0], "\u2554" + "\u2550" * 20 + "\u2557")
        self.assertEqual(lines[1], "\u2551 Disclaimer \u2591\u2592\u2593\u2588  \u2551")
        self.assertEqual(lines[2], "\u255a" + "\u2550" * 20 + "\u255d")
        with c.lock:
            raw = bytes(c.raw)
        self.assertNotIn(b"\x0c", raw)  # every clear is ESC [2J ESC [H
        self.assertIn(b"\x1b[2J\x1b[H", raw)
        raw.replace(b"\xff\xfb\x01\xff\xfb\x03", b"").decode("utf-8")  # all of it UTF-8
        # Characters typed in UTF-8 are single keys, none of them a menu letter.
        c.send("\r")
        c.wait_menu()
        c.sock.sendall("\u00e9\u20ac\u2554h".encode("utf-8"))
        c.wait("Are Out Sure ?")
        c.sock.sendall(b"y")
        code, _ = c.finish()
        self.assertEqual(code, 0)

    def test_twenty_nodes_at_once(self):
        b = self.board
        shared = b.path("UserData.Dat")
        callers = []
        for n in range(20):
            node = os.path.join(b.root, "N%02d" % n)
            os.mkdir(node)
            for name in ("DORINFO1.DEF", "EXITINFO.BBS", "DISCLAIM.ANS", "REGS.ANS"):
                shutil.copy(b.path(name), node)
            # One subscription file for all nodes, reached through a lower-case link.
            os.symlink(shared, os.path.join(node, "userdata.dat"))
            b.set_dorinfo({6: "USER", 7: "N%02d" % n}, node)
        for n in range(20):
            callers.append(Caller(b, ["10"], node=os.path.join(b.root, "N%02d" % n)))
        errors = []

        def run(c):
            try:
                road_to_phone(c)
                c.phone(ALICE_PHONE)
                errors.append(c.finish(20)[0])
            except Exception as e:  # reported below
                errors.append(repr(e))
        threads = [threading.Thread(target=run, args=(c,)) for c in callers]
        for t in threads:
            t.start()
        for t in threads:
            t.join(40)
        self.assertEqual(errors, [0] * 20)
        data = b.read("UserData.Dat")
        self.assertEqual(len(data), 25 * 60)
        names = sorted(r[0] for r in decode_records(data)[5:])
        self.assertEqual(names, ["USER N%02d" % n for n in range(20)])
        self.assertTrue(os.path.islink(os.path.join(b.root, "N00", "userdata.dat")))

    def test_caller_on_stdio_reaches_no_sysop_key(self):
        b = self.board
        marker = b.path("shell-ran")
        shell = b.path("fake-shell")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\ntouch %s\n" % marker)
        os.chmod(shell, 0o755)
        limit = struct.unpack_from("<H", b.read("EXITINFO.BBS"), 435)[0]
        master, slave = pty.openpty()
        env = dict(b.env, QVL_COM1="stdio", COMSPEC=shell, SHELL=shell, TERM="xterm")

        def child_setup():
            os.setsid()  # the pty becomes the door's controlling terminal
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        proc = subprocess.Popen([DOOR], cwd=b.node, env=env, stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                                preexec_fn=child_setup)
        os.close(slave)
        out = bytearray()

        def read_until(text, timeout=8.0):
            end = time.monotonic() + timeout
            while text.encode() not in out and time.monotonic() < end:
                try:
                    out.extend(os.read(master, 4096))
                except OSError:
                    break
            return text.encode() in out
        self.assertTrue(read_until("Enter your choice: ALICE"))
        # Alt-H, Alt-J, Alt-C, Up, F1 as PC codes, as escape sequences and with the meta bit.
        for seq in (b"\x00\x23", b"\x00\x24", b"\x00\x2e", b"\x00\x48", b"\x00\x3b", b"\x1bh", b"\x1bj",
                    b"\x1bc", b"\x1b[A", b"\x1bOP", b"\x1b[11~", b"\xe8", b"\xea"):
            os.write(master, seq)
            time.sleep(0.05)
        time.sleep(0.3)
        self.assertIsNone(proc.poll())  # no hang-up
        self.assertFalse(os.path.exists(marker))  # no shell
        self.assertNotIn(b"Type END to exit", out)  # no chat
        self.assertEqual(struct.unpack_from("<H", b.read("EXITINFO.BBS"), 435)[0], limit)  # no time given
        out.clear()
        os.write(master, b"h")
        self.assertTrue(read_until("Are Out Sure ?"))
        os.write(master, b"y")
        proc.wait(10)
        os.close(master)
        self.assertEqual(proc.returncode, 0)
        err = proc.stderr.read().decode("utf-8")
        proc.stderr.close()
        self.assertIn(" Normal Termination ", err)
        self.assertFalse(os.path.exists(marker))


def crlf(lines):
    return "".join(l + "\r\n" for l in lines).encode("cp437")


def door_sys(port="COM1:", phone1="217-555-0175", phone2="217-555-0180", name="Alice Walker"):
    """A 52-line DOOR.SYS as a Linux board writes it for a telnet node (user 5 of the board)."""
    lines = ["0"] * 52
    lines[0], lines[1], lines[3] = port, "38400", "1"
    lines[9], lines[10], lines[11], lines[12] = name, "Springfield", phone1, phone2
    lines[14], lines[18], lines[19], lines[20], lines[25] = "25", "45", "GR", "24", "5"
    lines[34] = "Sam Sysop"
    return crlf(lines)


@unittest.skipUnless(pyte, "python3-pyte is not installed")
class DoorOtherDropFiles(unittest.TestCase):
    """Boards that write DOOR32.SYS or DOOR.SYS instead of the RA drop files."""

    def setUp(self):
        self.board = Board()
        for name in ("DORINFO1.DEF", "EXITINFO.BBS"):
            os.remove(self.board.path(name))

    def tearDown(self):
        self.board.close()

    def test_door32_telnet_on_the_inherited_socket(self):
        b = self.board

        def door32(fd):
            b.write("door32.sys", crlf(["2", str(fd), "38400", "Mystic BBS v1.12", "5", "Alice Walker",
                                        "Alice Walker", "30", "60", "1", "4"]))
        c = Caller(b, ["30"], com1=False, prepare=door32)
        c.wait("Enter your choice: Alice")
        self.assertTrue(c.raw.startswith(b"\xff\xfb\x01"))  # telnet framing: WILL ECHO first
        # Telnet commands inside what the caller sends are stripped: NOP before the key.
        c.sock.sendall(b"\xff\xf1")
        road_to_phone(c, "Alice")
        c.phone(ALICE_PHONE)  # the board's USERS.BBS record 5 (4 from 0)
        start = c.wait_expiry(30)
        code, err = c.finish()
        self.assertEqual(code, 0, err)
        self.assertIn(" Normal Termination ", err)
        recs = decode_records(b.read("UserData.Dat"))
        self.assertEqual(recs[-1], ("Alice Walker", 4, 30, start, plus_days(start, 30), 30))

    def test_door32_line_gives_way_to_qvl_com1(self):
        b = self.board
        b.write("door32.sys", crlf(["2", "97", "38400", "BBS", "1", "A", "A", "1", "60", "1", "1"]))
        c = Caller(b, com1=False, env={"QVL_COM1": "none"})
        code, err = c.finish()
        self.assertEqual(code, 0)
        self.assertIn("Warning! Fossil Not Detected!", err)

    def test_door_sys_on_a_board_without_ra_folder(self):
        b = self.board
        shutil.rmtree(os.path.join(b.root, "RA"))
        b.write("DOOR.SYS", door_sys())
        c = Caller(b, ["10"])
        road_to_phone(c, "Alice")
        c.phone(ALICE_PHONE)
        start = c.wait_expiry(10)
        code, err = c.finish()
        self.assertEqual(code, 0, err)
        lines = err.splitlines()
        self.assertTrue(any(l.startswith("qvldoor: CONFIG.RA: not found in ") for l in lines), err)
        self.assertTrue(any(l.startswith("qvldoor: USERS.BBS: not found at ") for l in lines), err)
        recs = decode_records(b.read("UserData.Dat"))
        self.assertEqual(recs[-1], ("Alice Walker", 4, 25, start, plus_days(start, 10), 10))

    def test_no_phone_number_on_file(self):
        b = self.board
        shutil.rmtree(os.path.join(b.root, "RA"))
        b.write("DOOR.SYS", door_sys(phone1="", phone2=""))
        before = b.read("UserData.Dat")
        c = Caller(b, ["30", "ON"])
        road_to_phone(c, "Alice")
        c.wait("Signing up needs a Phone Number in your User Record - please tell the Sysop")
        code, err = c.finish()
        self.assertEqual(code, 0)
        self.assertIn("qvldoor: sign-up refused: no phone number on file for Alice Walker "
                      "(USERS.BBS not found, DOOR.SYS holds none)", err.splitlines())
        self.assertEqual(err.splitlines()[-1], " Normal Termination ")
        self.assertNotIn(b"Enter one of the Phone Numbers", c.raw)
        self.assertEqual(b.read("UserData.Dat"), before)


def cpu_ticks(pid):
    """The processor time a process has used so far, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def read_until(fd, text, timeout=8.0):
    """Reads a pty's master end until `text` went by; True when it did."""
    seen = b""
    end = time.monotonic() + timeout
    while text not in seen and time.monotonic() < end:
        if select.select([fd], [], [], 0.05)[0]:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                break
    return text in seen


@unittest.skipUnless(pyte, "python3-pyte is not installed")
class DoorSysopTerminalGoesAway(unittest.TestCase):
    """The sysop closes the terminal the door's console is on: a remote call goes on headless,
    a local one ends as on a lost carrier, and neither spins."""

    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.close)
        self.open_terminal()

    def open_terminal(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def close_terminal(self):
        self.assertTrue(read_until(self.master, b"Enter your choice"), "the console showed no menu")
        os.close(self.master)
        os.close(self.slave)

    def assert_blocks(self, pid):
        time.sleep(0.2)
        before = cpu_ticks(pid)
        time.sleep(0.5)
        self.assertLessEqual(cpu_ticks(pid) - before, 5)  # spinning would take about 50

    def remote_call_goes_on(self, c, log):
        c.wait_menu()
        self.close_terminal()
        self.assert_blocks(c.proc.pid)
        self.assertIsNone(c.proc.poll())
        road_to_phone(c)
        c.phone(ALICE_PHONE)
        c.wait(" Your Account will Expire on ")
        code, err = c.finish()
        self.assertEqual(code, 0)
        # The last lines go to standard error, as a headless console writes them.
        self.assertEqual(err.splitlines()[-1], " Normal Termination ")
        self.assertEqual(len(log.texts()), 1)

    def test_remote_call_goes_on_when_the_watching_terminal_closes(self):
        self.board.remote()
        log = SyslogCapture(self.board)
        env = dict(log.env, QVL_CONSOLE=os.ttyname(self.slave), TERM="xterm")
        self.remote_call_goes_on(Caller(self.board, env=env), log)

    def test_remote_call_goes_on_when_the_controlling_terminal_closes(self):
        # The door's own terminal hangs up: the hang-up signal is that terminal's, not the
        # caller's, and ends nothing.
        self.board.remote()
        log = SyslogCapture(self.board)
        env = dict(log.env, QVL_CONSOLE="auto", TERM="xterm")
        self.remote_call_goes_on(Caller(self.board, env=env, terminal=self.slave), log)

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_remote_call_goes_on_when_its_tmux_pane_is_killed(self):
        # The door is the pane's own process, the caller on a TCP connection it inherits.
        b = self.board
        b.remote()
        log = SyslogCapture(b)
        server = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(server.close)
        tmux = ["tmux", "-L", "qvldoor-kill-%d" % os.getpid()]
        env_args = ["env", "-u", "TMUX", "TERM=xterm", "QVL_COM1=fd:3", "QVL_DRIVE_C=" + b.root,
                    "PATH=" + b.env["PATH"]] + ["%s=%s" % kv for kv in log.env.items()]
        cmd = " ".join(env_args) + " bash -c 'exec 3<>/dev/tcp/127.0.0.1/%d; exec %s'" % (
            server.getsockname()[1], DOOR)
        subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-c", b.node,
                               cmd], check=True)
        self.addCleanup(lambda: subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL))
        server.settimeout(8)
        line, _ = server.accept()
        self.addCleanup(line.close)
        line.settimeout(8)

        def read_until_text(text):
            seen = b""
            while text not in seen:
                data = line.recv(65536)
                self.assertTrue(data, "the door hung up before %r" % text)
                seen += data
        read_until_text(b"Enter your choice")
        subprocess.run(tmux + ["kill-pane"], check=True)
        time.sleep(0.3)
        line.sendall(b"h")
        read_until_text(b"Are Out Sure ?")
        line.sendall(b"y")
        while line.recv(65536):  # until the door hangs up
            pass
        records = []
        self.assertTrue(poll(lambda: records.extend(log.texts()) or records))
        self.assertEqual(records, ['node 1, caller "ALICE WALKER": the caller hung up; exit code 0'])

    def test_local_call_ends_as_on_a_lost_carrier(self):
        for console in ("device", "controlling"):
            with self.subTest(console=console):
                if console == "controlling":
                    self.open_terminal()
                    env = dict(self.board.env, QVL_CONSOLE="auto", TERM="xterm")
                    c = Caller(self.board, env=env, com1=False, terminal=self.slave)
                else:
                    env = dict(self.board.env, QVL_CONSOLE=os.ttyname(self.slave), TERM="xterm")
                    c = Caller(self.board, env=env, com1=False)
                self.close_terminal()
                code, _ = c.finish(5)
                self.assertEqual(code, 1)
                self.assertEqual(c.raw, b"")  # nobody on the line


TMUX_SESSIONS = itertools.count()


def door_in_tmux(test, board, env_args, rows=25, door_args=()):
    """Starts the door in local mode on `board` in a tmux session of 80 x `rows`, ended when
    the test is; returns tmux's command, a reader of the pane's rows and a wait until a
    predicate holds on them (the test fails with the pane shown when it never does)."""
    tmux = ["tmux", "-L", "qvldoor-e2e-%d-%d" % (os.getpid(), next(TMUX_SESSIONS))]
    cmd = " ".join(list(env_args) + ["QVL_DRIVE_C=" + board.root, "PATH=" + board.env["PATH"], DOOR]
                   + list(door_args))
    subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", str(rows), "-c",
                           board.node, cmd + "; echo EXIT=$?; sleep 30"], check=True)
    test.addCleanup(lambda: subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL))

    def pane():
        return subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout.split("\n")

    def wait_pane(pred, timeout=8.0):
        ok = poll(lambda: pred(pane()), timeout, 0.05)
        test.assertTrue(ok, "\n".join(pane()))
    return tmux, pane, wait_pane


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class DoorLocalTerminal(unittest.TestCase):
    """Local mode in a real terminal: the status bar and the sysop keys."""

    def test_status_bar_and_sysop_keys(self):
        b = Board()
        self.addCleanup(b.close)
        tmux, pane, wait_pane = door_in_tmux(self, b, ["env", "-u", "TMUX", "TERM=xterm"])
        wait_pane(lambda p: len(p) > 24 and "F1 = list SysOp Keys" in p[24])
        p = pane()
        self.assertEqual(p[:len(MENU)], MENU)
        self.assertEqual(p[23:25], golden("status_bar.txt"))
        subprocess.run(tmux + ["send-keys", "F1"], check=True)
        wait_pane(lambda p: p[23:25] == golden("status_bar_keys.txt"))
        subprocess.run(tmux + ["send-keys", "F2"], check=True)
        wait_pane(lambda p: p[23:25] == golden("status_bar.txt"))
        subprocess.run(tmux + ["send-keys", "Up"], check=True)
        wait_pane(lambda p: "Time: 62 Mins" in p[24])
        self.assertEqual(struct.unpack_from("<H", b.read("EXITINFO.BBS"), 435)[0], 62)
        self.assertEqual(b.dorinfo()[11], "62")
        subprocess.run(tmux + ["send-keys", "M-h"], check=True)
        wait_pane(lambda p: any(l.startswith("EXIT=") for l in p))
        p = pane()
        self.assertIn("EXIT=0", p)
        self.assertIn(" Normal Termination", [l.rstrip() for l in p])


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class DoorOnTodaysTerminals(unittest.TestCase):
    """Local mode in an 80 x 24 terminal, and under env -i (no TERM, no locale)."""

    def run_door(self, rows, env_args):
        b = Board()
        self.addCleanup(b.close)
        return door_in_tmux(self, b, env_args, rows)

    def test_status_bar_stays_in_80x24(self):
        tmux, pane, wait_pane = self.run_door(24, ["env", "-u", "TMUX", "TERM=xterm"])
        wait_pane(lambda p: len(p) > 23 and "F1 = list SysOp Keys" in p[23])
        p = pane()
        # The top row (the title) is dropped so the two status rows stay at the bottom.
        self.assertIn("Alice Walker From Springfield, Il on in Local Mode", p[22])
        self.assertFalse(any("Quorval Service" in l for l in p[:22]), "\n".join(p))
        self.assertIn("Welcome to the Quorval Door", p[1])
        subprocess.run(tmux + ["send-keys", "F1"], check=True)
        wait_pane(lambda p: "ALT (H)angup" in p[23])
        subprocess.run(tmux + ["send-keys", "M-h"], check=True)
        wait_pane(lambda p: any(l.startswith("EXIT=0") for l in p))

    def test_env_i_without_term_or_locale(self):
        tmux, pane, wait_pane = self.run_door(25, ["env", "-i"])
        wait_pane(lambda p: len(p) > 24 and "F1 = list SysOp Keys" in p[24])
        subprocess.run(tmux + ["send-keys", "F1"], check=True)
        # The arrows of the key list are drawn: a UTF-8 locale stands in for the missing one.
        wait_pane(lambda p: "(\u2191) + Time (\u2193) - Time" in p[24])
        subprocess.run(tmux + ["send-keys", "M-h"], check=True)
        wait_pane(lambda p: any(l.startswith("EXIT=0") for l in p))
        lines = [l.rstrip() for l in pane()]
        self.assertIn("qvldoor: TERM is not set; using xterm-256color", lines)
        self.assertIn(" Normal Termination", lines)


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class DoorNodeTerminal(unittest.TestCase):
    """Node 2 of a board that names its drop file DORINFO2.DEF, in a real terminal."""

    def test_node_two_on_the_status_bar(self):
        b = Board()
        self.addCleanup(b.close)
        os.rename(b.path("DORINFO1.DEF"), b.path("DORINFO2.DEF"))
        tmux, pane, wait_pane = door_in_tmux(self, b, ["env", "-u", "TMUX", "TERM=xterm"], door_args=["-N", "2"])
        wait_pane(lambda p: len(p) > 24 and "F1 = list SysOp Keys" in p[24])
        self.assertIn("[Line 2]", pane()[24])
        subprocess.run(tmux + ["send-keys", "M-h"], check=True)
        wait_pane(lambda p: "EXIT=0" in p)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=1)
