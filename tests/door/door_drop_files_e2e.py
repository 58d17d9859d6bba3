#!/usr/bin/env python3
"""qvldoor end to end on boards that write DOOR32.SYS or DOOR.SYS instead of the RA drop files.

usage: door_drop_files_e2e.py BUILD_DIR [unittest names...]
"""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e  # noqa: E402  (reads BUILD_DIR from the same command line)
from e2e import ALICE_PHONE, Board, Caller, crlf, decode_records, plus_days, road_to_phone  # noqa: E402


def door_sys(port="COM1:", phone1="217-555-0175", phone2="217-555-0180", name="Alice Walker"):
    """A 52-line DOOR.SYS as a Linux board writes it for a telnet node (user 5 of the board)."""
    lines = ["0"] * 52
    lines[0], lines[1], lines[3] = port, "38400", "1"
    lines[9], lines[10], lines[11], lines[12] = name, "Springfield", phone1, phone2
    lines[14], lines[18], lines[19], lines[20], lines[25] = "25", "45", "GR", "24", "5"
    lines[34] = "Sam Sysop"
    return crlf(lines)


@unittest.skipUnless(e2e.pyte, "python3-pyte is not installed")
class DoorOtherDropFiles(unittest.TestCase):
    """Boards that write DOOR32.SYS or DOOR.SYS instead of the RA drop files."""

    def setUp(self):
        self.board = Board(ra_drop_files=False)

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


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=1)
