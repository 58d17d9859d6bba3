#!/usr/bin/env python3
"""qvldoor end to end, signing up: the road from the menu to a new subscription, a name
already in the file, twenty nodes signing up at once on one file.
The built binary on the sample board; the caller on a socket pair seen through pyte.

usage: door_signup_e2e.py BUILD_DIR [unittest names...]
"""
import os
import shutil
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import (  # noqa: E402  (reads BUILD_DIR from the same command line)
    ALICE_PHONE, MENU, Board, Caller, SyslogCapture, decode_records, encode_record, login_date,
    plus_days, road_to_phone)


class DoorSignup(unittest.TestCase):
    """A remote caller signs up for a subscription."""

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

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=1)
