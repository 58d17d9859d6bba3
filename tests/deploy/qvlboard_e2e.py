#!/usr/bin/env python3
"""qvlboard as a sysop may run it: on a folder that already holds a board, nothing of that
board is replaced by the sample's files.

usage: qvlboard_e2e.py BUILD_DIR [unittest names...]
"""
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
BOARD = os.path.join(BUILD, "qvlboard")


def tree(root):
    """Every file under root with its bytes."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


class SampleBoardWriter(unittest.TestCase):
    def test_a_folder_that_holds_anything_is_refused_and_left_as_it_was(self):
        with tempfile.TemporaryDirectory(prefix="qvlboard-") as tmp:
            board = os.path.join(tmp, "bbs")
            self.assertEqual(subprocess.run([BOARD, board], stdout=subprocess.DEVNULL).returncode, 0)
            # The board as it goes on: a sign-up appended, the sysop's own screen.
            with open(os.path.join(board, "NODE1", "UserData.Dat"), "ab") as f:
                f.write(b"\x05CAROL" + bytes(54))
            with open(os.path.join(board, "NODE1", "DISCLAIM.ASC"), "wb") as f:
                f.write(b"Our own rules\r\n")
            before = tree(board)
            other = os.path.join(tmp, "notes")
            os.mkdir(other)
            open(os.path.join(other, "todo"), "w").close()
            for args, folder in ((["--remote", board], board), ([board + "/"], board),
                                 ([other], other)):
                r = subprocess.run([BOARD] + args, capture_output=True, text=True)
                self.assertEqual(r.returncode, 1, args)
                self.assertIn("is not an empty folder", r.stderr)
                self.assertEqual(r.stdout, "")
            self.assertEqual(tree(board), before)
            self.assertEqual(os.listdir(other), ["todo"])
            # A new folder and an empty one take the sample.
            empty = os.path.join(tmp, "empty")
            os.mkdir(empty)
            for folder in (empty, os.path.join(tmp, "new", "bbs")):
                self.assertEqual(subprocess.run([BOARD, folder], stdout=subprocess.DEVNULL).returncode, 0)
                self.assertTrue(os.path.exists(os.path.join(folder, "NODE1", "UserData.Dat")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
