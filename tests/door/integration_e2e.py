#!/usr/bin/env python3
"""The suite as a sysop meets it, where two of its parts meet: a watching terminal whose door
goes away under it; the node a drop file gives, in the node list; qvlwatch's command line on
a terminal.

usage: integration_e2e.py BUILD_DIR [unittest names...]
"""
import os
import pty
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e  # noqa: E402  (reads BUILD_DIR from the same command line)
from e2e import Board, Caller, door_in_tmux, poll, pyte  # noqa: E402

WATCH = os.path.join(e2e.BUILD, "qvlwatch")


def watched_board():
    board = Board()
    board.remote()
    watch_dir = os.path.join(board.tmp.name, "watch")
    os.mkdir(watch_dir, 0o700)
    return board, watch_dir


@unittest.skipUnless(pyte, "needs python3-pyte")
class NodeOfTheDropFile(unittest.TestCase):
    def test_a_door32_node_without_n_is_offered_and_listed_as_that_node(self):
        board, watch_dir = watched_board()
        self.addCleanup(board.close)
        drop = os.path.join(board.tmp.name, "drop")
        os.mkdir(drop)
        with open(os.path.join(drop, "door32.sys"), "wb") as f:
            f.write(e2e.crlf(["2", "5", "38400", "Sample Board", "5", "Alice Walker", "alicew",
                              "30", "60", "1", "7"]))
        c = Caller(board, args=["-D", drop], env={"QVL_WATCH_DIR": watch_dir})
        self.addCleanup(lambda: c.proc.poll() is None and c.proc.kill())
        c.wait_menu()
        r = subprocess.run([WATCH], env=dict(board.env, QVL_WATCH_DIR=watch_dir),
                           capture_output=True, text=True)
        self.assertEqual([l.split("\t")[:2] for l in r.stdout.splitlines()], [["7", "alicew"]])
        self.assertTrue(os.path.exists(os.path.join(watch_dir, "node-7.lock")))
        self.assertFalse(os.path.exists(os.path.join(watch_dir, "node-1.lock")))


class WatchCommandLine(unittest.TestCase):
    def test_an_option_it_does_not_have_is_refused_on_a_terminal_too(self):
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        try:
            for args in (["-x"], ["--node", "1"], ["--node"]):
                r = subprocess.run([WATCH] + args, stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                                   text=True, env=dict(os.environ, QVL_WATCH_DIR="/nonexistent"))
                self.assertEqual(r.returncode, 3, args)
                self.assertIn("usage: qvlwatch", r.stderr)
        finally:
            os.close(slave)


@unittest.skipUnless(pyte and shutil.which("tmux"), "needs python3-pyte and tmux")
class WatchedDoorGone(unittest.TestCase):
    def test_a_door_killed_while_watched_gives_the_terminal_back_as_it_was(self):
        board, watch_dir = watched_board()
        self.addCleanup(board.close)
        c = Caller(board, env={"QVL_WATCH_DIR": watch_dir})
        self.addCleanup(lambda: c.proc.poll() is None and c.proc.kill())
        c.wait_menu()
        modes = os.path.join(board.tmp.name, "modes")
        # The sysop's shell line: the watch, then the terminal's modes as the shell finds them.
        tmux, pane, wait_pane = door_in_tmux(
            self, board, ["env", "-u", "TMUX", "TERM=xterm", "QVL_WATCH_DIR=" + watch_dir],
            program=WATCH, door_args=["1", ";", "stty", "-a", ">", modes])
        wait_pane(lambda p: "F1 = list SysOp Keys" in p[24])
        os.kill(c.proc.pid, signal.SIGKILL)
        wait_pane(lambda p: any("qvlwatch: the door on node 1 has ended" in l for l in p))
        self.assertTrue(poll(lambda: os.path.exists(modes) and os.path.getsize(modes) > 0))
        with open(modes) as f:
            flags = f.read().split()
        for flag in ("icanon", "echo", "icrnl", "onlcr", "opost"):
            self.assertIn(flag, flags)
        screen = subprocess.run(tmux + ["display", "-p", "#{alternate_on}"], capture_output=True,
                                text=True).stdout.strip()
        self.assertEqual(screen, "0")  # the door's full screen left, as its own end leaves it


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
