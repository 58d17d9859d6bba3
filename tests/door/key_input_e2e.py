#!/usr/bin/env python3
"""qvldoor end to end, hostile bytes where the caller's keys are read: escape sequences of
any length, and on a UTF-8 line forms that are no UTF-8 (overlong, surrogates, past
U+10FFFF). The built binary on the sample board, the caller on a socket pair.

usage: key_input_e2e.py BUILD_DIR [unittest names...]
"""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import ALICE_PHONE, Board, Caller, SyslogCapture, cpu_ticks, pyte, road_to_phone  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
PHONE_PROMPT = " Enter one of the Phone Numbers you Logged On With  ("


@unittest.skipUnless(pyte, "python3-pyte is not installed")
class KeyInput(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.board.remote()

    def tearDown(self):
        self.board.close()

    def quit(self, c):
        code, err = c.hang_up()
        self.assertEqual(code, 0)
        self.assertIn(" Normal Termination ", err)

    def signs_up_with_alice_phone(self, c):
        """The phone entry is fresh (nothing typed into it) and takes Alice's number."""
        c.phone(ALICE_PHONE)
        entered = [l for l in c.lines() if l.startswith(" You Entered ")]
        self.assertTrue(entered and re.sub(r"\D", "", entered[0]) == ALICE_PHONE, c.lines())
        c.proc.kill()
        c.finish()

    def test_a_long_escape_sequence_costs_little_processor_time(self):
        c = Caller(self.board)
        c.wait_menu()
        time.sleep(0.2)  # the menu has settled
        before = cpu_ticks(c.proc.pid)
        c.sock.sendall(b"\x1b[" + b"9" * 100000 + b"~")
        c.send("h")
        c.wait("Are Out Sure ?", timeout=3.0)
        self.assertLess((cpu_ticks(c.proc.pid) - before) / TICKS, 0.25)
        c.sock.sendall(b"y")
        self.assertEqual(c.finish()[0], 0)

    def test_an_overlong_sequence_types_nothing(self):
        # ESC [ and 400 digits that nothing ends: junk, not ESC, '[' and 400 digits typed.
        c = Caller(self.board)
        road_to_phone(c)
        c.wait(PHONE_PROMPT)
        c.sock.sendall(b"\x1b[" + b"5" * 400)
        time.sleep(0.3)  # past the wait for the rest of a sequence
        self.signs_up_with_alice_phone(c)

    def test_invalid_utf8_chooses_no_menu_key(self):
        c = Caller(self.board, prefix="utf8:")
        c.wait_menu()
        time.sleep(0.2)
        menu_end = len(c.reader.seen())
        # A, a, B as overlong forms; a surrogate; code points past U+10FFFF.
        c.sock.sendall(b"\xe0\x81\x81\xf0\x80\x81\x81\xc1\xa1\xe0\x81\x82"
                       b"\xed\xa0\x80\xf4\x90\x80\x80\xf7\xbf\xbf\xbf")
        self.quit(c)
        # Only H was chosen: no other key cleared the screen for its text.
        after = re.sub(rb"\x1b\[[0-9;]*m", b"", c.reader.seen()[menu_end:])
        self.assertTrue(after.startswith(b"H\r\n Are Out Sure ?"), after[:200])

    def test_invalid_utf8_types_no_digit(self):
        c = Caller(self.board, prefix="utf8:")
        road_to_phone(c)
        c.wait(PHONE_PROMPT)
        c.sock.sendall(b"\xe0\x80\xb1\xf0\x80\x80\xb2\xc0\xb3")  # 1, 2, 3 as overlong forms
        time.sleep(0.2)
        self.signs_up_with_alice_phone(c)

    def test_key_trace_records_bytes_keys_and_drops(self):
        log = SyslogCapture(self.board)
        self.addCleanup(log.sock.close)
        for trace in ("other,keys", ""):
            c = Caller(self.board, env=dict(log.env, QVL_TRACE=trace))
            c.wait_menu()
            time.sleep(0.2)
            c.sock.sendall(b"\x1b[A")
            time.sleep(0.05)
            c.sock.sendall(b"\x1b[99~")
            time.sleep(0.05)
            c.sock.sendall(b"\x1b[" + b"9" * 5000 + b"~")  # a few records, not one a byte
            time.sleep(0.05)
            self.quit(c)
            keys = [t for t in log.texts() if t.startswith("keys: ")]
            if not trace:
                self.assertEqual(keys, [])
                continue
            junk = "1B 5B" + " 39" * 30
            self.assertEqual(keys, ["keys: received 1B 5B 41, keys 00 48",
                                    "keys: received 1B 5B 39 39 7E",
                                    "keys: dropped 1B 5B 39 39 7E",
                                    "keys: received %s ... (256 bytes)" % junk,
                                    "keys: dropped %s ... (256 bytes)" % junk,
                                    "keys: received %s ... (4747 bytes)" % ("39 " * 32).strip(),
                                    "keys: received 68, keys 68",
                                    "keys: received 79, keys 79"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
