#!/usr/bin/env python3
"""qvldoor end to end on broken and hostile input a board hands it: drop files cut short or
with lines of any length, numbers beyond their fields, a user record of 0. The built binary
on the sample board, the caller on a socket pair.

usage: hostile_input_e2e.py BUILD_DIR [unittest names...]
"""
import concurrent.futures
import os
import socket
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e  # noqa: E402  (reads BUILD_DIR from the same command line)
from e2e import ALICE_PHONE, Board, Caller, crlf, decode_records, road_to_phone  # noqa: E402
from door_drop_files_e2e import door_sys  # noqa: E402

NO_USER_RECORD = 65535  # what a sign-up stores when the drop file names no user record


def door32(fd, user_record="5", minutes="60", security="30"):
    """A telnet node's DOOR32.SYS for Alice on descriptor fd, as its lines."""
    return ["2", str(fd), "38400", "Mystic BBS v1.12", user_record, "Alice Walker", "Alice Walker",
            security, minutes, "1", "4"]


def door_sys_with(changes):
    """The 52-line DOOR.SYS of door_drop_files_e2e with some lines (counted from 1) replaced."""
    lines = door_sys().decode("cp437").split("\r\n")[:52]
    for number, text in changes.items():
        lines[number - 1] = text
    return crlf(lines)


@unittest.skipUnless(e2e.pyte, "python3-pyte is not installed")
class DropFileNumbers(unittest.TestCase):
    """Numbers a drop file gives beyond their fields are held at the field's end, and a user
    record of 0 or below is no record: the phone check goes to the next source."""

    def setUp(self):
        self.board = Board()
        for name in ("DORINFO1.DEF", "EXITINFO.BBS"):
            os.remove(self.board.path(name))

    def tearDown(self):
        self.board.close()

    def test_beyond_the_field_and_no_user_record(self):
        # (DOOR.SYS lines changed, the stored record number and security level)
        cases = (({15: "99999", 19: "99999999", 26: "70000"}, 65534, 65535),
                 ({19: "65537"}, 4, 25),
                 ({26: "0"}, NO_USER_RECORD, 25),
                 ({26: "-4"}, NO_USER_RECORD, 25))

        def sign_up(changes):  # each on a board of its own, side by side
            b = Board()
            try:
                for name in ("DORINFO1.DEF", "EXITINFO.BBS"):
                    os.remove(b.path(name))
                b.write("DOOR.SYS", door_sys_with(changes))
                before = len(decode_records(b.read("UserData.Dat")))
                c = Caller(b, ["30"])
                road_to_phone(c, "Alice")
                # Alice's DOOR.SYS numbers are the ones on file once USERS.BBS has no record.
                c.phone(ALICE_PHONE)
                start = c.wait_expiry(30)
                code, err = c.finish()
                return code, err, before, decode_records(b.read("UserData.Dat")), start
            finally:
                b.close()
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            runs = list(pool.map(sign_up, [changes for changes, _, _ in cases]))
        for (changes, record, security), (code, err, before, recs, start) in zip(cases, runs):
            with self.subTest(changes=changes):
                self.assertEqual(code, 0, err)
                self.assertEqual(len(recs), before + 1)
                self.assertEqual(recs[-1][:4], ("Alice Walker", record, security, start))

    def test_door32_user_record_zero_is_not_the_sysop(self):
        b = self.board
        before = b.read("UserData.Dat")
        c = Caller(b, ["30"], com1=False,
                   prepare=lambda fd: b.write("door32.sys", crlf(door32(fd, user_record="0"))))
        road_to_phone(c, "Alice")
        c.wait("Signing up needs a Phone Number in your User Record - please tell the Sysop")
        code, err = c.finish()
        self.assertEqual(code, 0, err)
        self.assertIn("qvldoor: sign-up refused: no phone number on file for Alice Walker "
                      "(DOOR32.SYS names no user record, no DOOR.SYS)", err.splitlines())
        self.assertEqual(self.board.read("UserData.Dat"), before)


class DamagedDropFiles(unittest.TestCase):
    """A DOOR32.SYS or DOOR.SYS without the lines a call needs is named and refused (code 5),
    never read as a call with no time left; a line of any length is read whole."""

    def setUp(self):
        self.board = Board()
        for name in ("DORINFO1.DEF", "EXITINFO.BBS"):
            os.remove(self.board.path(name))

    def tearDown(self):
        self.board.close()

    def test_cut_short(self):
        full32 = crlf(door32(0))
        cases = (("door32.sys", full32[:full32.index(b"Alice")],
                  "ends after line 5: lines 6 (real name) to 11 (node number) are missing"),
                 ("door32.sys", b"", "is empty: lines 1 (comm type) to 11 (node number) are missing"),
                 ("DOOR.SYS", crlf(door_sys().decode("cp437").split("\r\n")[:20]),
                  "ends after line 20: lines 21 (screen length) to 26 (user record) are missing"))
        for name, data, missing in cases:
            with self.subTest(name=name, missing=missing):
                self.board.write(name, data)
                c = Caller(self.board)
                code, err = c.finish()
                os.remove(self.board.path(name))
                self.assertEqual(code, 5, err)
                self.assertIn("qvldoor: %s %s" % (self.board.path(name), missing), err.splitlines())
                self.assertNotIn("Time Limited Exceeded", err)
                self.assertEqual(c.raw, b"")  # the caller saw nothing

    @unittest.skipUnless(e2e.pyte, "python3-pyte is not installed")
    def test_a_line_longer_than_64_kb(self):
        self.board.write("DOOR.SYS", door_sys_with({14: "x" * 70000}))
        c = Caller(self.board)
        c.wait("Enter your choice: Alice")
        c.sock.shutdown(socket.SHUT_RDWR)  # the caller hangs up at the menu
        c.proc.wait(10)
        err = c.proc.stderr.read().decode("utf-8")
        self.assertEqual(c.proc.returncode, 1, err)
        self.assertIn(" Carrier Lost ", err)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
