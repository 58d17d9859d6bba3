#!/usr/bin/env python3
"""qvldoor end to end on broken and hostile input a board hands it: a local call on a node
nobody sits at, descriptors it never passed, drop files cut short or with lines of any
length, numbers beyond their fields, a user record of 0. The built binary on the sample
board, the caller (where there is one) on a socket pair.

usage: hostile_input_e2e.py BUILD_DIR [unittest names...]
"""
import concurrent.futures
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e  # noqa: E402  (reads BUILD_DIR from the same command line)
from e2e import (ALICE_PHONE, DOOR, Board, Caller, SyslogCapture, crlf, decode_records,  # noqa: E402
                 road_to_phone)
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
        self.board = Board(ra_drop_files=False)

    def tearDown(self):
        self.board.close()

    def test_beyond_the_field_and_no_user_record(self):
        # (DOOR.SYS lines changed, the stored record number and security level)
        cases = (({15: "99999", 19: "99999999", 26: "70000"}, 65534, 65535),
                 ({19: "65537"}, 4, 25),
                 ({26: "0"}, NO_USER_RECORD, 25),
                 ({26: "-4"}, NO_USER_RECORD, 25))

        def sign_up(changes):  # each on a board of its own, side by side
            b = Board(ra_drop_files=False)
            try:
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
        self.board = Board(ra_drop_files=False)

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


def run_door(board, env=None, stdin=subprocess.DEVNULL, timeout=10):
    """The door with a headless console and no caller socket; (exit code, its stderr lines)."""
    p = subprocess.run([DOOR], cwd=board.node, env=dict(board.env, QVL_CONSOLE="none", **(env or {})),
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)
    return p.returncode, p.stderr.decode("utf-8").splitlines()


def board_with(name=None, data=None, remote=False):
    """A sample board whose node holds the drop file `name` (DOOR32.SYS or DOOR.SYS in place
    of the RA drop files; DORINFO1.DEF in place of the board's own)."""
    b = Board()
    if remote:
        b.remote()
    if name and name.upper() != "DORINFO1.DEF":
        for ra in ("DORINFO1.DEF", "EXITINFO.BBS"):
            os.remove(b.path(ra))
    if name:
        b.write(name, data)
    return b


class NobodyOnTheNode(unittest.TestCase):
    """A local call needs a local console: on a node nobody sits at (a headless console) no
    key can ever come, so the door ends at once (code 8), naming the file and line that made
    the call local."""

    def test_local_call_without_a_console(self):
        three_lines = crlf(["Sample BBS", "Sam", "Sysop"])
        # (the drop file written, the file and line named)
        cases = ((None, None, 'DORINFO1.DEF line 4 is "COM0"'),
                 ("DORINFO1.DEF", three_lines, "DORINFO1.DEF line 4 is empty"),
                 ("DOOR.SYS", door_sys_with({1: "COM0:"}), 'DOOR.SYS line 1 is "COM0:"'),
                 ("door32.sys", crlf(["0"] + door32(0)[1:]), 'door32.sys line 1 is "0"'))
        for name, data, named in cases:
            with self.subTest(named=named):
                b = board_with(name, data)
                try:
                    code, lines = run_door(b)
                    file, _, line = named.partition(" ")
                    self.assertEqual(code, 8, lines)
                    self.assertIn("qvldoor: a local call needs a local console, and there is none: "
                                  + b.path(file) + " " + line, lines)
                finally:
                    b.close()


class DescriptorsNeverPassed(unittest.TestCase):
    """A descriptor a port value or DOOR32.SYS names is looked at before the door opens any
    of its own: one the board did not pass is "not open" (code 8), never the door's own
    system log socket or signal pipe; a descriptor and a device path that are no line are
    refused alike."""

    def test_not_passed_or_no_line(self):
        with open(os.devnull, "r+b") as null:
            # (QVL_COM1, else DOOR32.SYS line 2 names 3; the system log on; stdin; the setting
            # and the reason named)
            cases = (("fd:3,4", False, None, 'QVL_COM1="fd:3,4"', "descriptor 3 is not open"),
                     ("fd:3,4", True, None, 'QVL_COM1="fd:3,4"', "descriptor 3 is not open"),
                     (None, True, None, 'DOOR32.SYS line 2="telnet:fd:3"', "descriptor 3 is not open"),
                     (None, False, None, 'DOOR32.SYS line 2="telnet:fd:3"', "descriptor 3 is not open"),
                     ("fd:0", False, null, 'QVL_COM1="fd:0"', "descriptor 0 is not a socket, pipe or terminal"),
                     ("/dev/null", False, null, 'QVL_COM1="/dev/null"', "not a serial device or pty"))
            for com1, syslog, stdin, setting, reason in cases:
                with self.subTest(setting=setting, syslog=syslog):
                    b = board_with(remote=True) if com1 else board_with("door32.sys", crlf(door32(3)))
                    try:
                        env = dict(SyslogCapture(b).env) if syslog else {}
                        if com1:
                            env["QVL_COM1"] = com1
                        code, lines = run_door(b, env, stdin or subprocess.DEVNULL)
                        self.assertEqual(code, 8, lines)
                        self.assertIn("qvldoor: %s cannot be used: %s" % (setting, reason), lines)
                    finally:
                        b.close()


class SystemLogRecords(unittest.TestCase):
    """The run's record in the system log is plain ASCII whatever a drop file holds (bytes
    from 0x80 up as \\xNN, as control bytes are: 0x9B is the 8-bit CSI) and names the node
    the run was for, also when it ends before any drop file is read."""

    def test_node_and_8_bit_bytes(self):
        # (how the board is set up, the door's arguments and port, the record)
        cases = (
            (lambda b: None, ["-N", "200"], {},
             "node 200, caller unknown: no drop files found; exit code 5"),
            # Code page 437's cent sign is 0x9B, its e acute 0x82.
            (lambda b: b.set_dorinfo({6: "J\u00a2[2Jo\u00e9", 7: "Walker"}), [], {"QVL_COM1": "none"},
             'node 1, caller "J\\x9B[2Jo\\x82 Walker": no driver on the port; exit code 0'))
        for setup, args, env, record in cases:
            with self.subTest(record=record):
                b = board_with(remote=True)
                try:
                    setup(b)
                    log = SyslogCapture(b)
                    p = subprocess.run([DOOR] + args, cwd=b.node, timeout=10,
                                       env=dict(b.env, QVL_CONSOLE="none", **log.env, **env),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE)
                    texts = log.texts()
                    self.assertEqual(len(texts), 1, p.stderr)
                    self.assertEqual(texts, [record])
                finally:
                    b.close()


class MistypedCommandLines(unittest.TestCase):
    """A word that can only be meant as an option the door does not have is refused (code 7)
    before the caller sees anything; a length that is no number still means 0 days, said in
    one line."""

    def setUp(self):
        self.board = Board()
        self.board.remote()

    def tearDown(self):
        self.board.close()

    def test_unknown_options_are_refused(self):
        before = self.board.read("UserData.Dat")
        for args, option in ((["--node", "2"], "--node"), (["-X"], "-X"), (["30", "ON", "-x"], "-x")):
            with self.subTest(args=args):
                c = Caller(self.board, args)
                code, err = c.finish()
                self.assertEqual(code, 7, err)
                self.assertIn("qvldoor: option %s is not one of the door's (-D PATH, -N NODE; -- ends "
                              "them); the door does not start" % option, err.splitlines())
                self.assertEqual(c.raw, b"")
        self.assertEqual(self.board.read("UserData.Dat"), before)

    @unittest.skipUnless(e2e.pyte, "python3-pyte is not installed")
    def test_a_length_that_is_no_number_is_named(self):
        c = Caller(self.board, ["30days"])
        road_to_phone(c)
        c.phone(ALICE_PHONE)
        start = c.wait_expiry(0)
        code, err = c.finish()
        self.assertEqual(code, 0, err)
        self.assertIn('qvldoor: subscription length "30days" is not a number: it counts as 0 days',
                      err.splitlines())
        self.assertEqual(decode_records(self.board.read("UserData.Dat"))[-1][3:], (start, start, 0))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
