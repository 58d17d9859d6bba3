#!/usr/bin/env python3
"""File operations that fail, one at a time, under the built programs on the sample board:
the preload library (faultlib.SHIM) fails the chosen call of a run with the chosen error,
found by name in the trace of a clean run.

usage: file_faults_e2e.py BUILD_DIR [unittest names...]
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

REPORT = "Run-time error occurred"


def user_levels(board):
    data = board.read("USERS.BBS", "RA")
    return [int.from_bytes(data[i + 132:i + 134], "little") for i in range(0, len(data), 158)]


class Faults(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qvl-faults-trace-")
        self.boards = []

    def tearDown(self):
        for b in self.boards:
            b.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def board(self, prepare=None):
        b = F.Board(prepare)
        self.boards.append(b)
        return b

    def call(self, prepare, job, op, name, nth=1):
        """The number of a call in a clean run of the job."""
        trace = F.count_calls(lambda: self.board(prepare), job, self.tmp)
        n = F.find_call(trace, op, name, nth)
        self.assertIsNotNone(n, "no %s of %s in %s" % (op, name, trace))
        return n

    def faulted(self, prepare, job, op, name, kind="eio", nth=1):
        n = self.call(prepare, job, op, name, nth)
        b = self.board(prepare)
        return b, job(b, b.fault_env(n, kind))

    def assert_fault_report(self, b, r):
        self.assertGreaterEqual(r.rc, 100, r.output)
        self.assertIn(REPORT, r.output)
        self.assertIn(REPORT, (b.read("PROG_ERR.LOG") or b"").decode("cp437"))

    def test_door_read_errors_of_exitinfo_and_config_are_faults(self):
        # A drop file or CONFIG.RA that is there but cannot be read ends the door with the
        # fault report before the caller gets anywhere: no sign-up without a record number.
        for op, name in (("pread", "EXITINFO.BBS"), ("open", "EXITINFO.BBS"), ("pread", "CONFIG.RA")):
            with self.subTest(op=op, name=name):
                b, r = self.faulted(F.remote_board, F.run_door, op, name)
                self.assert_fault_report(b, r)
                self.assertFalse(r.told)
                self.assertEqual(len(b.read("UserData.Dat")), 300)

    def test_door_refused_lock_on_the_append_stores_nothing(self):
        b, r = self.faulted(F.remote_board, F.run_door, "lock", "UserData.Dat", "enolck")
        self.assert_fault_report(b, r)
        self.assertFalse(r.told)
        self.assertIn("could not be saved", r.screen)
        self.assertEqual(len(b.read("UserData.Dat")), 300)

    def test_scan_log_that_cannot_be_opened_changes_no_user(self):
        before = self.board().read("USERS.BBS", "RA")
        b, r = self.faulted(None, F.run_scan, "open", "QVL1.log")
        self.assertNotEqual(r.rc, 0, r.output)
        self.assertEqual(b.read("USERS.BBS", "RA"), before)

    def test_scan_log_that_cannot_be_written_keeps_only_the_subscriber_treated(self):
        # Three subscribers run out in one batch (users 1, 3 and 5). The subscriber whose entry
        # failed keeps level 10, those after it are put back; the log keeps whole entries.
        levels = user_levels(self.board())
        for kind, logged in (("enospc", 0), ("short", 1)):  # half a write holds one entry
            with self.subTest(kind=kind):
                b, r = self.faulted(None, F.run_scan, "write", "QVL1.log", kind)
                self.assertEqual(r.rc, 101, r.output)
                expect = list(levels)
                for user in (1, 3)[:logged + 1]:
                    expect[user] = 10
                self.assertEqual(user_levels(b), expect)
                log = (b.read("QVL1.log") or b"").decode("cp437")
                self.assertEqual(log.count("Expired Account "), logged)
                self.assertTrue(log == "" or log.endswith("\r\n\r\n"), log)

    def test_scan_refused_lock_and_failed_close_and_flush_end_non_zero(self):
        for op, name, kind in (("lock", "USERS.BBS", "enolck"), ("lock", "QVL1.log", "enolck"),
                               ("close", "QVL1.log", "eio"),
                               ("fsync", "QVL1.log", "eio"), ("fsync", "USERS.BBS", "eio")):
            with self.subTest(op=op, name=name):
                b, r = self.faulted(None, F.run_scan, op, name, kind)
                self.assertNotEqual(r.rc, 0, r.output)
                self.assertIn("error", r.output)
                if op == "lock" and name == "USERS.BBS":
                    self.assertEqual(b.read("USERS.BBS", "RA"), self.board().read("USERS.BBS", "RA"))

    def test_scan_flushes_both_files_before_it_ends(self):
        trace = F.count_calls(self.board, F.run_scan, self.tmp)
        ops = [(op, os.path.basename(p)) for _, op, p in trace]
        for name in ("QVL1.log", "USERS.BBS"):
            sync = ops.index(("fsync", name))
            self.assertLess(sync, ops.index(("close", name)), ops)

    def test_editor_short_save_leaves_the_old_record(self):
        # The save of Mary Jones renamed DELETED writes half the record, then the rest fails:
        # while the editor says it was not saved, the file holds Mary's record as before.
        job = lambda b, e: F.edit_session(b, e, steps=("save",))
        before = self.board().read("UserData.Dat")
        b, r = self.faulted(None, job, "pwrite", "UserData.Dat", "short")
        self.assertNotIn("save", r.told, r.output)
        self.assertIn("Not saved", r.output)
        self.assertEqual([n[2] for n in r.notices if n[0] == "save"], [before])

    def test_editor_save_whose_flush_fails_leaves_the_old_record(self):
        # Written, but not known to be on disk: "Not saved", and the record is put back, so
        # that a later rebuild does not take the subscriber away.
        job = lambda b, e: F.edit_session(b, e, steps=("save",))
        before = self.board().read("UserData.Dat")
        b, r = self.faulted(None, job, "fsync", "UserData.Dat")
        self.assertIn("Not saved", r.output)
        self.assertEqual([n[2] for n in r.notices if n[0] == "save"], [before])

    def test_editor_search_that_cannot_read_the_file_ends_with_103(self):
        b, r = self.faulted(None, F.edit_session, "pread", "UserData.Dat")
        self.assertEqual(r.rc, 103, r.screen)
        self.assertIn("UserData.DAT could not be read: ", r.screen)

    def test_door_killed_in_a_conversion_leaves_no_temporary_for_long(self):
        # Killed between writing the new EXITINFO.BBS and renaming it: the next door on the
        # node removes what the killed one left.
        trace = F.count_calls(lambda: self.board(F.quick_board), F.run_door, self.tmp)
        n = next(n for n, op, p in trace if op == "pwrite" and ".BBS.qvl" in p)
        b = self.board(F.quick_board)
        r = F.run_door(b, b.fault_env(n, "kill"))
        self.assertEqual(r.rc, -9)
        left = [n for n in os.listdir(b.node) if n.startswith("EXITINFO.BBS.")]
        self.assertEqual(len(left), 1, left)
        F.run_door(b, b.fault_env(0))
        self.assertEqual([n for n in os.listdir(b.node) if n.startswith("EXITINFO.BBS.")], [])

    def test_editor_add_with_unreadable_users_file_says_so(self):
        b, r = self.faulted(None, F.edit_session, "pread", "USERS.BBS")
        self.assertIn("Users.BBS could not be read", r.output)
        self.assertNotIn("Users Name Not Found", r.output)
        self.assertNotIn("add", r.told)

    def test_editor_rebuild_that_cannot_open_the_file_says_not_rebuilt(self):
        job = lambda b, e: F.edit_session(b, e, steps=("save",))
        # The last open of UserData.Dat is the rebuild's.
        trace = F.count_calls(self.board, job, self.tmp)
        n = [c for c, op, p in trace if op == "open" and p.endswith("UserData.Dat")][-1]
        b = self.board()
        r = job(b, b.fault_env(n, "eio"))
        self.assertIn(" Not rebuilt: ", r.screen)
        self.assertNotIn("quit", r.told)
        self.assertIn("DELETED", [rec[0] for rec in F.decode_records(b.read("UserData.Dat"))])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
