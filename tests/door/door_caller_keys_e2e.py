#!/usr/bin/env python3
"""qvldoor end to end, what the caller's terminal sends and sees: cursor and function keys
at the menu, a UTF-8 caller, a caller on standard input who must reach no sysop key.

usage: door_caller_keys_e2e.py BUILD_DIR [unittest names...]
"""
import fcntl
import os
import pty
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import DOOR, Board, Caller  # noqa: E402  (reads BUILD_DIR from the same command line)


class DoorCallerKeys(unittest.TestCase):
    """The caller's keys and terminal on the line."""

    def setUp(self):
        self.board = Board()
        self.board.remote()

    def tearDown(self):
        self.board.close()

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


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=1)
