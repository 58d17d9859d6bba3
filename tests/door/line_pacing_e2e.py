#!/usr/bin/env python3
"""qvldoor end to end: a caller on a slow line stops a long screen with an abort key, and
what still reaches them afterwards is what the line's queue held, not the rest of the screen.
The caller reads 100 KB/s, chooses the disclaimer (a 1 MB colour screen) through the menu and
presses S after the first 20 KB; the bytes that arrive after the key, up to the menu drawn
again, are printed beside their bound. A TCP caller's receive buffer is set to 16 KB; a
caller on a pty reads its master. What the caller's own buffer (or the pty) holds is the part
no sender can take back: the bound is that much, measured, and the line's queue on top (a
block that may leave as the key arrives and, with OUTBUFF, a FOSSIL's worth unsent).

usage: line_pacing_e2e.py BUILD_DIR [unittest names...]
"""
import array
import fcntl
import os
import pty
import select
import socket
import subprocess
import sys
import termios
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e  # noqa: E402  (reads BUILD_DIR from the same command line)
from e2e import Board  # noqa: E402

SCREEN_SIZE = 1 << 20
KEY_AFTER = 20 * 1024
RATE = 100 * 1024  # bytes a second the caller reads
PROMPT = b"Enter your choice: "
BLOCK = 4096  # what may still leave after the key reached the door
FOSSIL = 4096  # the most OUTBUFF lets wait unsent in the line's queue


def colour_screen(size):
    """A colour screen of `size` bytes: no form feed and no clear screen in it, so the menu's
    form feed marks where the screen's output ended."""
    out = bytearray()
    i = 0
    while len(out) < size:
        out += b"\x1b[0;1;3%d;40mLine %d: " % (i % 8, i) + bytes([0x41 + i % 26]) * 60 + b"\r\n"
        i += 1
    return bytes(out[:size])


def unread(fd):
    """Bytes waiting to be read on fd."""
    n = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, n, True)
    return n[0]


def holds(write_fd, read_fd):
    """What a line takes for a reader who reads nothing: the bytes write_fd accepted until it
    refused, and what read_fd has waiting once they settled."""
    os.set_blocking(write_fd, False)
    written = 0
    try:
        while True:
            written += os.write(write_fd, b"x" * 1024)
    except BlockingIOError:
        pass
    time.sleep(0.1)
    return written, unread(read_fd)


class SlowCaller:
    """The door for a caller who reads from `read_fd` and types on `write_fd`; `com1` is the
    door's QVL_COM1, `pass_fds` what it inherits."""

    def __init__(self, board, com1, pass_fds, read_fd, write_fd, outbuff):
        env = dict(board.env, QVL_COM1=com1, QVL_CONSOLE="none")
        if outbuff:
            env["OUTBUFF"] = "ON"
        self.read_fd, self.write_fd = read_fd, write_fd
        self.proc = subprocess.Popen([e2e.DOOR], cwd=board.node, env=env, pass_fds=pass_fds,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.seen = bytearray()

    def read_until(self, text, rate=None, key_at=None, timeout=20.0):
        """Reads (at `rate` bytes a second, else at once) until `text` arrives after what was
        seen when called; types key_at = (count, key) once that many bytes more came. Returns
        where in `seen` the key was typed and the bytes the caller's side held unread then."""
        start = len(self.seen)
        typed_at, held = None, 0
        began = time.monotonic()
        while self.seen.find(text, start) < 0:
            now = time.monotonic()
            if now > began + timeout:
                raise AssertionError("never saw %r; last bytes %r" % (text, bytes(self.seen[-200:])))
            want = 65536
            if rate:
                want = min(1024, int((now - began) * rate) - (len(self.seen) - start))
                if want <= 0:
                    time.sleep(0.005)
                    continue
            if not select.select([self.read_fd], [], [], 0.1)[0]:
                continue
            try:
                data = os.read(self.read_fd, want)
            except OSError:
                data = b""
            if not data:
                raise AssertionError("the line closed; last bytes %r" % bytes(self.seen[-200:]))
            self.seen += data
            if key_at and typed_at is None and len(self.seen) - start >= key_at[0]:
                os.write(self.write_fd, key_at[1])
                typed_at, held = len(self.seen), unread(self.read_fd)
        return typed_at, held

    def abort_run(self):
        """Menu, A, S after KEY_AFTER bytes of the screen: the bytes that came after the key
        up to the menu's form feed, and how many of them the caller's side held at the key."""
        self.read_until(PROMPT)
        os.write(self.write_fd, b"a")
        typed_at, held = self.read_until(PROMPT, RATE, (KEY_AFTER, b"s"))
        return self.seen.find(b"\x0c", typed_at) - typed_at, held

    def close(self):
        self.proc.kill()
        self.proc.wait()


def tcp_pair():
    """A loopback TCP connection: the caller's end (16 KB receive buffer) and the door's."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    caller = socket.socket()
    caller.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)  # before connecting
    caller.connect(listener.getsockname())
    door_end, _ = listener.accept()
    listener.close()
    return caller, door_end


class LinePacing(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.close)
        self.board.remote()
        screen = colour_screen(SCREEN_SIZE)
        self.board.write("DISCLAIM.ANS", screen)
        self.board.write("DISCLAIM.ASC", screen)

    def report(self, line, outbuff, after, held, buffered, bound):
        print("%s, %s: %d bytes after the abort key, %d of them held by the caller's side at the "
              "key (it holds %d at most); want <= %d"
              % (line, "OUTBUFF=ON" if outbuff else "without OUTBUFF", after, held, buffered, bound))
        self.assertLessEqual(after, bound)

    def test_slow_tcp_caller_stops_a_screen_within_the_queue(self):
        caller, door_end = tcp_pair()
        buffered = holds(door_end.fileno(), caller.fileno())[1]  # the caller's receive buffer
        caller.close()
        door_end.close()
        for outbuff in (True, False):
            with self.subTest(outbuff=outbuff):
                caller, door_end = tcp_pair()
                self.addCleanup(caller.close)
                c = SlowCaller(self.board, "fd:%d" % door_end.fileno(), (door_end.fileno(),),
                               caller.fileno(), caller.fileno(), outbuff)
                door_end.close()
                self.addCleanup(c.close)
                after, held = c.abort_run()
                self.report("TCP caller", outbuff, after, held, buffered,
                            buffered + BLOCK + (FOSSIL if outbuff else 0))

    def test_slow_pty_caller_stops_a_screen_within_the_ptys_buffer(self):
        # A pty does not tell its queue, so the door does not pace it: what the pty holds
        # is all that stands between the caller and the rest of the screen.
        master, slave = pty.openpty()
        tty.setraw(slave)
        buffered = holds(slave, master)[0]  # all the pty took
        os.close(slave)
        os.close(master)
        for outbuff in (True, False):
            with self.subTest(outbuff=outbuff):
                master, slave = pty.openpty()
                self.addCleanup(os.close, master)
                self.addCleanup(os.close, slave)  # open till the door has opened its end
                c = SlowCaller(self.board, os.ttyname(slave), (), master, master, outbuff)
                self.addCleanup(c.close)
                after, held = c.abort_run()
                self.report("pty caller", outbuff, after, held, buffered, buffered + BLOCK + FOSSIL)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
