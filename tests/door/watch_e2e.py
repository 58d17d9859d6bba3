#!/usr/bin/env python3
"""qvlwatch end to end: a remote call of the built door on the sample board (the caller on a
socket pair, the door headless), the node list, and the sysop's terminal attached from tmux.

usage: watch_e2e.py BUILD_DIR [unittest names...]
"""
import fcntl
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e  # noqa: E402  (reads BUILD_DIR from the same command line)
from e2e import (  # noqa: E402
    ALICE_PHONE, MENU, Board, Caller, cpu_ticks, door_in_tmux, poll, pyte, road_to_phone)

WATCH = os.path.join(e2e.BUILD, "qvlwatch")
# The status bar of the sample board's remote call.
STATUS_BAR = [" Alice Walker From Springfield, Il on at 19200 Baud,n,8,1",
              " Security: 30      Time: 59 Mins     [Line 1]   [Graphics]  F1 = list SysOp Keys"]


@unittest.skipUnless(pyte and shutil.which("tmux"), "needs python3-pyte and tmux")
class Watch(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.board.remote()
        self.addCleanup(self.board.close)
        self.dir = os.path.join(self.board.tmp.name, "watch")
        os.mkdir(self.dir, 0o700)
        self.env = dict(self.board.env, QVL_WATCH_DIR=self.dir)

    def caller(self):
        c = Caller(self.board, env={"QVL_WATCH_DIR": self.dir})
        self.addCleanup(lambda: c.proc.poll() is None and c.proc.kill())
        c.wait_menu()
        return c

    def nodes(self, env=None, **run):
        """The node list as a script sees it: one list of fields per door."""
        r = subprocess.run([WATCH], env=env or self.env, capture_output=True, text=True, **run)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        return [line.split("\t") for line in r.stdout.splitlines()]

    def doing(self):
        rows = self.nodes()
        return rows[0][3] if rows else None

    def watcher(self, arg="1"):
        """qvlwatch ARG (none when empty) in a tmux terminal; returns tmux's command, the pane
        and a wait."""
        return door_in_tmux(self, self.board, ["env", "-u", "TMUX", "TERM=xterm",
                                               "QVL_WATCH_DIR=" + self.dir],
                            program=WATCH, door_args=[arg] if arg else [])

    def attach(self, arg="1"):
        tmux, pane, wait_pane = self.watcher(arg)
        wait_pane(lambda p: p[23] == STATUS_BAR[0] and "F1 = list SysOp Keys" in p[24])
        return tmux, pane, wait_pane

    def keys(self, tmux, *keys):
        subprocess.run(tmux + ["send-keys"] + list(keys), check=True)

    def test_list_attach_screen_time_keys_detach_and_attach_again(self):
        c = self.caller()
        [row] = self.nodes()
        self.assertEqual(row[:4], ["1", "ALICE WALKER", "59", "menu"])
        self.assertEqual(row[5:], [str(c.proc.pid), "-", os.path.realpath(self.board.node)])
        # On a terminal the same list is a table.
        _, _, wait_table = self.watcher(arg="")
        wait_table(lambda p: p[0].startswith("Node  Caller") and p[1].startswith("   1  ALICE WALKER")
                   and p[1].split()[3:5] == ["59", "menu"])
        # The node folder names the node as well as its number.
        tmux, pane, wait_pane = self.attach(self.board.node)
        self.assertEqual(pane()[:len(MENU)], MENU)
        self.assertEqual(pane()[23:25], STATUS_BAR)
        self.assertEqual(self.nodes()[0][6], "watched")
        # The key list names the detach key; the time keys reach the caller's figures.
        self.keys(tmux, "F1")
        wait_pane(lambda p: "(D)etach" in p[24] and "no shell here" in p[24])
        self.keys(tmux, "F2", "Up", "Up", "Down")
        wait_pane(lambda p: "Time: 62 Mins" in p[24])
        poll(lambda: self.nodes()[0][2] == "62")
        self.assertEqual(self.nodes()[0][2], "62")
        # The caller goes on while watched: a text screen shows on the watching terminal.
        c.send("a")
        c.wait("Press [Enter] to return to the menu")
        wait_pane(lambda p: any("Press [Enter] to return to the menu" in l for l in p))
        self.assertEqual(self.doing(), "text screen Disclaim")
        # Alt-D gives the terminal back; the call goes on headless.
        self.keys(tmux, "M-d")
        wait_pane(lambda p: any("qvlwatch: detached from node 1; the call goes on" in l for l in p))
        wait_pane(lambda p: any(l == "EXIT=0" for l in p))
        self.assertEqual(self.nodes()[0][6], "-")
        c.send("\r")
        c.wait_menu()
        # Attached again: the screen of now, the menu drawn while nobody watched.
        tmux2, pane2, wait2 = self.attach()
        self.assertEqual(pane2()[:len(MENU)], MENU)
        self.assertIsNone(c.proc.poll())

    def test_a_resize_of_the_watching_terminal_reaches_the_door(self):
        self.caller()
        tmux, pane, wait_pane = self.attach()
        # 24 rows: the screen's top row goes and the status bar stays at the bottom.
        subprocess.run(tmux + ["resize-window", "-x", "80", "-y", "24"], check=True)
        wait_pane(lambda p: p[22] == STATUS_BAR[0] and "F1 = list SysOp Keys" in p[23])

    def test_chat_both_ways_and_hang_up_from_the_watcher(self):
        c = self.caller()
        road_to_phone(c)
        c.wait(" Enter one of the Phone Numbers you Logged On With  (")
        self.assertEqual(self.doing(), "phone check")
        tmux, pane, wait_pane = self.attach()
        self.keys(tmux, "M-c")
        wait_pane(lambda p: any("Type END to exit" in l for l in p))  # a local line only
        self.assertEqual(self.doing(), "chat")
        c.send("hello sysop\r")
        wait_pane(lambda p: any("hello sysop" in l for l in p))
        self.keys(tmux, "-l", "hello caller")
        self.keys(tmux, "Enter")
        c.wait("hello caller")
        self.keys(tmux, "-l", "END")
        self.keys(tmux, "Enter")
        c.wait_menu()
        self.keys(tmux, "M-h")
        code, err = c.finish()
        self.assertEqual(code, 0)
        self.assertIn(" Normal Termination ", err)
        # The watcher gets the door's last screen and end line, and ends.
        wait_pane(lambda p: any("qvlwatch: the door on node 1 has ended" in l for l in p))
        wait_pane(lambda p: any(l == "EXIT=0" for l in p))
        self.assertEqual(self.nodes(), [])
        self.assertEqual(sorted(os.listdir(self.dir)), ["node-1.lock"])

    def test_closing_the_watching_terminal_detaches_and_the_call_goes_on(self):
        c = self.caller()
        tmux, _, _ = self.attach()
        subprocess.run(tmux + ["kill-server"], check=True)
        self.assertTrue(poll(lambda: self.nodes()[0][6] == "-"))
        time.sleep(0.2)
        before = cpu_ticks(c.proc.pid)
        time.sleep(0.5)
        self.assertLessEqual(cpu_ticks(c.proc.pid) - before, 5)  # blocks: spinning takes ~50
        road_to_phone(c)
        c.phone(ALICE_PHONE)
        c.wait(" Your Account will Expire on ")
        code, err = c.finish()
        self.assertEqual(code, 0)
        self.assertIn(" Normal Termination ", err)

    def test_a_node_whose_own_terminal_went_away_can_be_watched(self):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        c = Caller(self.board, env={"QVL_WATCH_DIR": self.dir, "TERM": "xterm",
                                    "QVL_CONSOLE": os.ttyname(slave)})
        self.addCleanup(lambda: c.proc.poll() is None and c.proc.kill())
        c.wait_menu()
        # While the node's own terminal shows it, nobody else may.
        _, _, wait_refused = self.watcher()
        wait_refused(lambda p: "qvlwatch: node 1: this node's own console shows it" in p)
        os.close(master)
        os.close(slave)
        c.send("s")  # the door reads its console once more and finds it gone
        c.wait_menu()
        tmux, pane, wait_pane = self.attach()
        self.keys(tmux, "Up")
        wait_pane(lambda p: "Time: 61 Mins" in p[24])
        self.keys(tmux, "M-d")
        wait_pane(lambda p: any("detached from node 1" in l for l in p))
        c.sock.shutdown(socket.SHUT_RDWR)
        code, err = c.finish()
        self.assertEqual(code, 1)
        self.assertIn(" Carrier Lost ", err)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_root_watches_another_users_door_through_a_pty_of_its_own(self):
        # The door runs as nobody, in nobody's rendezvous folder.
        for top, dirs, files in os.walk(self.board.tmp.name):
            for name in dirs + files:
                os.chmod(os.path.join(top, name), 0o777 if name in dirs else 0o666)
        os.chmod(self.board.tmp.name, 0o755)
        os.chmod(self.dir, 0o700)
        os.chown(self.dir, 65534, 65534)
        wrapper = os.path.join(self.board.tmp.name, "door-as-nobody")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec setpriv --reuid=nobody --regid=nogroup --clear-groups %s "$@"\n'
                    % e2e.DOOR)
        os.chmod(wrapper, 0o755)
        door, e2e.DOOR = e2e.DOOR, wrapper
        try:
            c = self.caller()
        finally:
            e2e.DOOR = door
        tmux, pane, wait_pane = self.attach()
        self.keys(tmux, "Up")
        wait_pane(lambda p: "Time: 61 Mins" in p[24])
        # The door holds a pty of the watcher's, never the sysop's own terminal.
        tty = subprocess.run(tmux + ["display", "-p", "#{pane_tty}"], capture_output=True,
                             text=True).stdout.strip()
        fds = os.path.join("/proc", str(c.proc.pid), "fd")
        held = {os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)}
        self.assertNotIn(tty, held)
        self.assertTrue(any(h.startswith("/dev/pts/") for h in held), held)
        self.keys(tmux, "M-d")
        wait_pane(lambda p: any("qvlwatch: detached from node 1; the call goes on" in l for l in p))
        wait_pane(lambda p: any(l == "EXIT=0" for l in p))
        c.sock.shutdown(socket.SHUT_RDWR)
        self.assertEqual(c.finish()[0], 1)

    def test_a_page_shows_in_the_list_and_rings_the_watching_terminal(self):
        c = self.caller()
        c.send("p")
        c.wait(" Paging Sysop .... Press SPACE to Abort")
        self.assertEqual(self.doing(), "paging the sysop")  # nobody watches: the list says it
        tmux, pane, wait_pane = self.watcher()
        bells = os.path.join(self.board.tmp.name, "pane.out")
        subprocess.run(tmux + ["pipe-pane", "-o", "cat >> " + bells], check=True)
        # Taken at the page's next tone: the page on the screen, its bell on the terminal.
        wait_pane(lambda p: any("Paging Sysop" in l for l in p))

        def rang():
            with open(bells, "rb") as f:
                return b"\x07" in f.read()
        self.assertTrue(poll(rang, 4.0), "no bell on the watching terminal")
        # A key of the sysop's ends the page; the caller is back at the menu.
        self.keys(tmux, "Space")
        c.wait_menu()
        self.assertTrue(poll(lambda: self.doing() == "menu"))

    def test_one_terminal_at_a_time_and_only_the_doors_own_user(self):
        c = self.caller()
        self.attach()
        _, second, wait_second = self.watcher()
        wait_second(lambda p: "qvlwatch: node 1: another terminal watches this node" in p
                    and "EXIT=2" in p)
        # Another user reaches neither the rendezvous folder nor the door.
        nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        r = subprocess.run(nobody + [WATCH], env=self.env, capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout), (0, ""))
        _, third, wait_third = door_in_tmux(
            self, self.board, nobody + ["env", "-u", "TMUX", "TERM=xterm", "QVL_WATCH_DIR=" + self.dir],
            program=WATCH, door_args=["1"])
        wait_third(lambda p: "qvlwatch: no door runs on node 1" in p and "EXIT=1" in p)
        self.assertEqual(self.nodes()[0][6], "watched")
        self.assertIsNone(c.proc.poll())

    def test_a_killed_door_leaves_nothing_in_the_way_of_the_next(self):
        first = self.caller()
        first.proc.kill()
        first.proc.wait()
        self.assertIn("node-1.sock", os.listdir(self.dir))  # left behind by the kill
        self.assertEqual(self.nodes(), [])  # its lock went with it
        c = self.caller()
        c.send("c")
        c.wait("Did you Read the Disclaimer and BBS Regulations ?")
        [row] = self.nodes()
        self.assertEqual((row[3], row[5]), ("questionnaire", str(c.proc.pid)))
        _, pane, _ = self.attach()
        self.assertTrue(any("Did you Read the Disclaimer" in l for l in pane()))

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_root_is_not_handed_one_of_two_doors_that_claim_one_node(self):
        # Two users' programs each pose as node 1 in their own rendezvous folder: root, who
        # looks in every user's folder, must choose the folder instead of getting the first.
        fake = ("import fcntl, os, socket, sys\n"
                "d = sys.argv[1]\n"
                "os.mkdir(d, 0o700)\n"
                "with open(d + '/node-1.status', 'w') as f:\n"
                "    f.write('node=1\\npid=%d\\ncaller=X\\nleft=9\\ndoing=menu\\nsince=s\\n'\n"
                "            'folder=/srv/bbs/NODE1\\nwatched=0\\n' % os.getpid())\n"
                "s = socket.socket(socket.AF_UNIX)\n"
                "s.bind(d + '/node-1.sock')\n"
                "s.listen(1)\n"
                "lock = open(d + '/node-1.lock', 'w')\n"
                "fcntl.flock(lock, fcntl.LOCK_EX)\n"
                "print('ready', flush=True)\n"
                "sys.stdin.read()\n")
        fakes, folders = [], []
        try:
            for uid in (64998, 64999):
                folder = "/tmp/qvl-%d" % uid
                shutil.rmtree(folder, ignore_errors=True)
                folders.append(folder)
                p = subprocess.Popen(["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid,
                                      "--clear-groups", sys.executable, "-c", fake, folder],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                fakes.append(p)
                self.assertEqual(p.stdout.readline().strip(), "ready")
            env = {k: v for k, v in os.environ.items() if k != "QVL_WATCH_DIR"}
            env["TERM"] = "xterm"
            master, slave = os.openpty()
            try:
                r = subprocess.run([WATCH, "1"], env=env, stdin=slave, stdout=slave,
                                   stderr=subprocess.PIPE, text=True, timeout=10)
            finally:
                os.close(slave)
                os.close(master)
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn("qvlwatch: node 1 is claimed by doors in ", r.stderr)
            for folder in folders:
                self.assertIn(folder, r.stderr)
            self.assertIn("set QVL_WATCH_DIR", r.stderr)
        finally:
            for p in fakes:
                p.stdin.close()
                p.stdout.close()
                p.wait(timeout=10)
            for folder in folders:
                shutil.rmtree(folder, ignore_errors=True)

    def test_no_watch_in_a_folder_open_to_others(self):
        os.chmod(self.dir, 0o755)
        c = self.caller()
        c.sock.shutdown(socket.SHUT_RDWR)
        code, err = c.finish()
        self.assertEqual(code, 1)
        self.assertIn("qvldoor: no node watch: %s is open to other users" % self.dir, err)
        self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
