#!/usr/bin/env python3
"""qvldoor end to end with the sysop's terminal: the local screen in tmux (status bar, sysop
keys, 80 x 24, env -i, node 2), and the terminal going away under a call.

usage: door_terminal_e2e.py BUILD_DIR [unittest names...]
"""
import fcntl
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e  # noqa: E402  (reads BUILD_DIR from the same command line)
from e2e import (  # noqa: E402
    ALICE_PHONE, DOOR, MENU, Board, Caller, SyslogCapture, cpu_ticks, door_in_tmux, golden, poll,
    road_to_phone)


def read_until(fd, text, timeout=8.0):
    """Reads a pty's master end until `text` went by; True when it did."""
    seen = b""
    end = time.monotonic() + timeout
    while text not in seen and time.monotonic() < end:
        if select.select([fd], [], [], 0.05)[0]:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                break
    return text in seen


@unittest.skipUnless(e2e.pyte, "python3-pyte is not installed")
class DoorSysopTerminalGoesAway(unittest.TestCase):
    """The sysop closes the terminal the door's console is on: a remote call goes on headless,
    a local one ends as on a lost carrier, and neither spins."""

    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.close)
        self.open_terminal()

    def open_terminal(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def close_terminal(self):
        self.assertTrue(read_until(self.master, b"Enter your choice"), "the console showed no menu")
        os.close(self.master)
        os.close(self.slave)

    def assert_blocks(self, pid):
        time.sleep(0.2)
        before = cpu_ticks(pid)
        time.sleep(0.5)
        self.assertLessEqual(cpu_ticks(pid) - before, 5)  # spinning would take about 50

    def remote_call_goes_on(self, c, log):
        c.wait_menu()
        self.close_terminal()
        self.assert_blocks(c.proc.pid)
        self.assertIsNone(c.proc.poll())
        road_to_phone(c)
        c.phone(ALICE_PHONE)
        c.wait(" Your Account will Expire on ")
        code, err = c.finish()
        self.assertEqual(code, 0)
        # The last lines go to standard error, as a headless console writes them.
        self.assertEqual(err.splitlines()[-1], " Normal Termination ")
        self.assertEqual(len(log.texts()), 1)

    def test_remote_call_goes_on_when_the_watching_terminal_closes(self):
        self.board.remote()
        log = SyslogCapture(self.board)
        env = dict(log.env, QVL_CONSOLE=os.ttyname(self.slave), TERM="xterm")
        self.remote_call_goes_on(Caller(self.board, env=env), log)

    def test_remote_call_goes_on_when_the_controlling_terminal_closes(self):
        # The door's own terminal hangs up: the hang-up signal is that terminal's, not the
        # caller's, and ends nothing.
        self.board.remote()
        log = SyslogCapture(self.board)
        env = dict(log.env, QVL_CONSOLE="auto", TERM="xterm")
        self.remote_call_goes_on(Caller(self.board, env=env, terminal=self.slave), log)

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_remote_call_goes_on_when_its_tmux_pane_is_killed(self):
        # The door is the pane's own process, the caller on a TCP connection it inherits.
        b = self.board
        b.remote()
        log = SyslogCapture(b)
        server = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(server.close)
        tmux = ["tmux", "-L", "qvldoor-kill-%d" % os.getpid()]
        env_args = ["env", "-u", "TMUX", "TERM=xterm", "QVL_COM1=fd:3", "QVL_DRIVE_C=" + b.root,
                    "PATH=" + b.env["PATH"]] + ["%s=%s" % kv for kv in log.env.items()]
        cmd = " ".join(env_args) + " bash -c 'exec 3<>/dev/tcp/127.0.0.1/%d; exec %s'" % (
            server.getsockname()[1], DOOR)
        subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-c", b.node,
                               cmd], check=True)
        self.addCleanup(lambda: subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL))
        server.settimeout(8)
        line, _ = server.accept()
        self.addCleanup(line.close)
        line.settimeout(8)

        def read_until_text(text):
            seen = b""
            while text not in seen:
                data = line.recv(65536)
                self.assertTrue(data, "the door hung up before %r" % text)
                seen += data
        read_until_text(b"Enter your choice")
        subprocess.run(tmux + ["kill-pane"], check=True)
        time.sleep(0.3)
        line.sendall(b"h")
        read_until_text(b"Are Out Sure ?")
        line.sendall(b"y")
        while line.recv(65536):  # until the door hangs up
            pass
        records = []
        self.assertTrue(poll(lambda: records.extend(log.texts()) or records))
        self.assertEqual(records, ['node 1, caller "ALICE WALKER": the caller hung up; exit code 0'])

    def test_local_call_ends_as_on_a_lost_carrier(self):
        for console in ("device", "controlling"):
            with self.subTest(console=console):
                if console == "controlling":
                    self.open_terminal()
                    env = dict(self.board.env, QVL_CONSOLE="auto", TERM="xterm")
                    c = Caller(self.board, env=env, com1=False, terminal=self.slave)
                else:
                    env = dict(self.board.env, QVL_CONSOLE=os.ttyname(self.slave), TERM="xterm")
                    c = Caller(self.board, env=env, com1=False)
                self.close_terminal()
                code, _ = c.finish(5)
                self.assertEqual(code, 1)
                self.assertEqual(c.raw, b"")  # nobody on the line


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class DoorLocalTerminal(unittest.TestCase):
    """Local mode in a real terminal: the status bar and the sysop keys."""

    def test_status_bar_and_sysop_keys(self):
        b = Board()
        self.addCleanup(b.close)
        tmux, pane, wait_pane = door_in_tmux(self, b, ["env", "-u", "TMUX", "TERM=xterm"])
        wait_pane(lambda p: len(p) > 24 and "F1 = list SysOp Keys" in p[24])
        p = pane()
        self.assertEqual(p[:len(MENU)], MENU)
        self.assertEqual(p[23:25], golden("status_bar.txt"))
        subprocess.run(tmux + ["send-keys", "F1"], check=True)
        wait_pane(lambda p: p[23:25] == golden("status_bar_keys.txt"))
        subprocess.run(tmux + ["send-keys", "F2"], check=True)
        wait_pane(lambda p: p[23:25] == golden("status_bar.txt"))
        subprocess.run(tmux + ["send-keys", "Up"], check=True)
        wait_pane(lambda p: "Time: 62 Mins" in p[24])
        self.assertEqual(struct.unpack_from("<H", b.read("EXITINFO.BBS"), 435)[0], 62)
        self.assertEqual(b.dorinfo()[11], "62")
        subprocess.run(tmux + ["send-keys", "M-h"], check=True)
        wait_pane(lambda p: any(l.startswith("EXIT=") for l in p))
        p = pane()
        self.assertIn("EXIT=0", p)
        self.assertIn(" Normal Termination", [l.rstrip() for l in p])


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class DoorOnTodaysTerminals(unittest.TestCase):
    """Local mode in an 80 x 24 terminal, and under env -i (no TERM, no locale)."""

    def run_door(self, rows, env_args):
        b = Board()
        self.addCleanup(b.close)
        return door_in_tmux(self, b, env_args, rows)

    def test_status_bar_stays_in_80x24(self):
        tmux, pane, wait_pane = self.run_door(24, ["env", "-u", "TMUX", "TERM=xterm"])
        wait_pane(lambda p: len(p) > 23 and "F1 = list SysOp Keys" in p[23])
        p = pane()
        # The top row (the title) is dropped so the two status rows stay at the bottom.
        self.assertIn("Alice Walker From Springfield, Il on in Local Mode", p[22])
        self.assertFalse(any("Quorval Service" in l for l in p[:22]), "\n".join(p))
        self.assertIn("Welcome to the Quorval Door", p[1])
        subprocess.run(tmux + ["send-keys", "F1"], check=True)
        wait_pane(lambda p: "ALT (H)angup" in p[23])
        subprocess.run(tmux + ["send-keys", "M-h"], check=True)
        wait_pane(lambda p: any(l.startswith("EXIT=0") for l in p))

    def test_env_i_without_term_or_locale(self):
        tmux, pane, wait_pane = self.run_door(25, ["env", "-i"])
        wait_pane(lambda p: len(p) > 24 and "F1 = list SysOp Keys" in p[24])
        subprocess.run(tmux + ["send-keys", "F1"], check=True)
        # The arrows of the key list are drawn: a UTF-8 locale stands in for the missing one.
        wait_pane(lambda p: "(\u2191) + Time (\u2193) - Time" in p[24])
        subprocess.run(tmux + ["send-keys", "M-h"], check=True)
        wait_pane(lambda p: any(l.startswith("EXIT=0") for l in p))
        lines = [l.rstrip() for l in pane()]
        self.assertIn("qvldoor: TERM is not set; using xterm-256color", lines)
        self.assertIn(" Normal Termination", lines)


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class DoorNodeTerminal(unittest.TestCase):
    """Node 2 of a board that names its drop file DORINFO2.DEF, in a real terminal."""

    def test_node_two_on_the_status_bar(self):
        b = Board()
        self.addCleanup(b.close)
        os.rename(b.path("DORINFO1.DEF"), b.path("DORINFO2.DEF"))
        tmux, pane, wait_pane = door_in_tmux(self, b, ["env", "-u", "TMUX", "TERM=xterm"], door_args=["-N", "2"])
        wait_pane(lambda p: len(p) > 24 and "F1 = list SysOp Keys" in p[24])
        self.assertIn("[Line 2]", pane()[24])
        subprocess.run(tmux + ["send-keys", "M-h"], check=True)
        wait_pane(lambda p: "EXIT=0" in p)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=1)
