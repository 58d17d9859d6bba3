#!/usr/bin/env python3
"""qvldoor end to end: what a caller types ahead, aborting a screen, and how many writes
the door's output takes. The built binary on the sample board; the caller on a socket pair.

usage: caller_output_e2e.py BUILD_DIR [unittest names...]
"""
import os
import pty
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e  # noqa: E402  (reads BUILD_DIR from the same command line)
from e2e import ALICE_PHONE, Board, Caller, poll  # noqa: E402
from socket_reader import SocketReader  # noqa: E402


def end_of_escape(data):
    """True when data does not end inside an escape sequence (ESC, ESC [ ... final)."""
    state = "text"
    for b in data:
        if b == 0x1B:
            state = "esc"
        elif state == "esc":
            state = "csi" if b == ord("[") else "text"
        elif state == "csi" and 0x40 <= b <= 0x7E:
            state = "text"
    return state == "text"


def colourful_screen(size):
    out = bytearray()
    i = 0
    while len(out) < size:
        out += b"\x1b[0;%d;3%d;4%dm" % (i % 2, i % 8, (i // 8) % 8) + b"#" * (i % 60)
        out += b"\x1b[1;5;33;41m*\x1b[0m\r\n"
        i += 1
    return bytes(out)


class PacketCaller:
    """The door for a caller on a SOCK_SEQPACKET pair: every write of the door is a packet."""

    def __init__(self, board, env=None):
        self.sock, door_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        e = dict(board.env, QVL_COM1="fd:%d" % door_end.fileno(), QVL_CONSOLE="none")
        e.update(env or {})
        self.proc = subprocess.Popen([e2e.DOOR], cwd=board.node, env=e, pass_fds=(door_end.fileno(),),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        door_end.close()
        self.packets = []
        self.reader = SocketReader(self.sock, self.packets.append, 65536)
        self.lock = self.reader.lock

    def until(self, text, timeout=8.0):
        """The packets up to and including the one that completes text."""
        want = text.encode("cp437")

        def seen():
            with self.lock:
                return want in b"".join(self.packets)
        if not poll(seen, timeout):
            raise AssertionError("never saw %r" % text)
        with self.lock:
            got = bytearray()
            for n, p in enumerate(self.packets, 1):
                got += p
                if want in got:
                    return self.packets[:n]

    def close(self):
        self.proc.kill()
        self.proc.wait(10)
        self.sock.close()


@unittest.skipUnless(e2e.pyte, "python3-pyte is not installed")
class CallerTypeAhead(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.board.remote()

    def tearDown(self):
        self.board.close()

    def signs_up_with(self, packets, pause):
        c = Caller(self.board, ["30"])
        e2e.road_to_phone(c)
        c.wait(" Enter one of the Phone Numbers you Logged On With  (")
        for p in packets:
            c.sock.sendall(p.encode())
            time.sleep(pause)
        c.wait("(217)555-0175")
        c.wait("Is this Correct ?")
        c.send("y")
        c.wait(" Your Account will Expire on ")
        code, _ = c.finish()
        self.assertEqual(code, 0)

    def test_phone_number_in_one_packet(self):
        self.signs_up_with([ALICE_PHONE], 0)

    def test_phone_number_in_two_byte_packets(self):
        self.signs_up_with([ALICE_PHONE[i:i + 2] for i in range(0, 10, 2)], 0.05)

    def test_menu_keys_typed_ahead_arrive_in_order(self):
        # Disclaimer, Enter at its end, rules, Enter: all in one packet while the menu shows.
        c = Caller(self.board)
        c.wait_menu()
        c.sock.sendall(b"a\rb\r")
        # Both texts shown to their pauses, each pause answered, the menu drawn again.
        self.assertTrue(poll(lambda: c.raw.count(b"Press [Enter] to return to the menu") >= 2
                             and c.raw.count(b"Enter your choice: ") >= 2))
        c.send("c")
        c.wait("Did you Read the Disclaimer and BBS Regulations ?")
        c.send("y")
        c.wait(" Enter one of the Phone Numbers you Logged On With  (")  # both were read
        c.sock.shutdown(socket.SHUT_RDWR)
        c.finish()

    def test_chat_line_in_one_packet_keeps_its_case(self):
        master, slave = pty.openpty()
        local = bytearray()

        def drain():
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    return
                if not data:
                    return
                local.extend(data)
        threading.Thread(target=drain, daemon=True).start()
        c = Caller(self.board, env={"QVL_CONSOLE": os.ttyname(slave), "TERM": "xterm"})
        try:
            c.wait_menu()
            with c.lock:
                start = len(c.raw)
            os.write(master, b"\x1bc")  # the sysop's Alt-C: chat
            # The chat's screen: cleared, the input colour (light magenta), a line end.
            self.assertTrue(poll(lambda: b"\x1b[0;1;35;40m\r\n" in c.raw[start:]), c.raw[start:])
            with c.lock:
                start = len(c.raw)
            c.sock.sendall(b"abcdefghijklmnop\r")
            self.assertTrue(poll(lambda: b"abcdefghijklmnop\r\n" in c.raw[start:]), c.raw[start:])
            c.sock.sendall(b"END\r")
            self.assertTrue(poll(lambda: c.raw.count(b"Enter your choice: ") >= 2))
        finally:
            c.sock.shutdown(socket.SHUT_RDWR)
            c.finish()
            os.close(slave)
            os.close(master)


@unittest.skipUnless(e2e.pyte, "python3-pyte is not installed")
class CallerAbortAndWrites(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.board.remote()

    def tearDown(self):
        self.board.close()

    def test_abort_during_colourful_ans_ends_on_a_code_boundary(self):
        screen = colourful_screen(3 << 20)
        self.board.write("DISCLAIM.ANS", screen)
        c = Caller(self.board)
        c.wait_menu()
        c.send("s")  # the menu again: from now on the menu keys are abort keys
        poll(lambda: c.raw.count(b"Enter your choice: ") >= 2)
        with c.lock:
            start = len(c.raw)
        c.sock.sendall(b"a")
        self.assertTrue(poll(lambda: len(c.raw) - start > 50000))
        c.sock.sendall(b"s")  # abort: the kept S draws the menu again
        self.assertTrue(poll(lambda: c.raw[start:].count(b"Enter your choice: ") >= 1, 20))
        got = bytes(c.raw[start:])
        shown = got[got.index(b"A\r\n") + 3:]
        reset = shown.index(b"\x1b[0m\x0c")  # the colour reset, then the menu's clear screen
        self.assertLess(reset, len(screen) - 1000)  # stopped early
        self.assertEqual(shown[:reset], screen[:reset])
        self.assertTrue(end_of_escape(shown[:reset]))
        c.wait_menu()
        self.assertIn("A: Read the Disclaimer", "\n".join(c.lines()))
        c.sock.shutdown(socket.SHUT_RDWR)
        c.finish()

    def test_menu_in_at_most_twenty_writes_without_outbuff(self):
        c = PacketCaller(self.board)
        try:
            writes = c.until("Enter your choice: ALICE ")
            self.assertLessEqual(len(writes), 20, writes[:30])
            self.assertTrue(all(w.endswith(b"\r\n") for w in writes[:-1]), writes[:30])
        finally:
            c.close()

    def test_screen_lines_are_writes_without_outbuff_and_blocks_with(self):
        screen = b"".join(b"\x1b[1;3%dmline %d\r\n" % (i % 8, i) for i in range(200))
        self.board.write("DISCLAIM.ANS", screen)
        for env, most in (({}, 200 + 2), ({"OUTBUFF": "ON"}, 10)):
            c = PacketCaller(self.board, env)
            try:
                c.until("Enter your choice: ALICE ")
                with c.lock:
                    seen = len(c.packets)
                c.sock.sendall(b"a")
                writes = c.until("line 199\r\n")[seen:]
                self.assertLessEqual(len(writes), most, env)
                self.assertTrue(all(len(w) <= 4096 for w in writes))
                if not env:
                    lines = [w for w in writes if w.startswith(b"\x1b[1;3")]
                    self.assertEqual(len(lines), 200)
            finally:
                c.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=1)
