#!/usr/bin/env python3
"""qvldoor end to end, how a call ends: the caller hanging up, the time limit, missing drop
files, a run-time fault, arguments and ports it refuses, each with its exit code and last line.

usage: door_exit_codes_e2e.py BUILD_DIR [unittest names...]
"""
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import (  # noqa: E402  (reads BUILD_DIR from the same command line)
    DOOR, Board, Caller, SyslogCapture)


class DoorExitCodes(unittest.TestCase):
    """Each way a call ends gives its exit code and its last line."""

    def setUp(self):
        self.board = Board()
        self.board.remote()

    def tearDown(self):
        self.board.close()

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

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=1)
