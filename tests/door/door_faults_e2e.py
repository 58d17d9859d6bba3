#!/usr/bin/env python3
"""qvldoor end to end, the faults a sysop or a hostile caller meets: a caller who stops
reading, a caller who floods the phone prompt, names stored in another letter case, a full
disk under UserData.Dat. The built binary on the sample board, the caller on a socket pair.

usage: door_faults_e2e.py BUILD_DIR [unittest names...]
"""
import os
import resource
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e  # noqa: E402  (reads BUILD_DIR from the same command line)
from e2e import ALICE_PHONE, Board, Caller, decode_records, encode_record, login_date, poll  # noqa: E402

DOOR = e2e.DOOR
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    return e2e.cpu_ticks(pid) / TICKS


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class StalledCaller:
    """A remote caller on a socket pair who reads only when told to."""

    def __init__(self, board, args=(), inetd=False):
        self.sock, door_end = socket.socketpair()
        if inetd:  # the connection on all three standard streams, standard error included
            env = dict(board.env, QVL_COM1="stdio")
            self.proc = subprocess.Popen([DOOR] + list(args), cwd=board.node, env=env,
                                         stdin=door_end, stdout=door_end, stderr=door_end)
        else:
            env = dict(board.env, QVL_COM1="fd:%d" % door_end.fileno(), QVL_CONSOLE="none")
            self.proc = subprocess.Popen([DOOR] + list(args), cwd=board.node, env=env,
                                         pass_fds=(door_end.fileno(),), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        door_end.close()
        self.seen = bytearray()

    def read_until(self, text, timeout=8.0):
        end = time.monotonic() + timeout
        self.sock.settimeout(0.2)
        while text.encode() not in self.seen and time.monotonic() < end:
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                break
            self.seen += data
        return text.encode() in self.seen

    def finish(self, timeout=10.0):
        self.proc.wait(timeout)
        if not self.proc.stderr:
            return self.proc.returncode, ""
        err = self.proc.stderr.read().decode("utf-8")
        self.proc.stderr.close()
        return self.proc.returncode, err


class LimitedCaller(Caller):
    """A Caller whose door cannot grow a file past `limit` bytes (a full disk)."""

    def __init__(self, board, limit, args=()):
        orig = subprocess.Popen

        def popen(*a, **kw):
            def limit_files():
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            kw["preexec_fn"] = limit_files
            return orig(*a, **kw)
        subprocess.Popen = popen
        try:
            super().__init__(board, args)
        finally:
            subprocess.Popen = orig


@unittest.skipUnless(e2e.pyte, "python3-pyte is not installed")
class DoorFaults(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.board.remote()

    def tearDown(self):
        self.board.close()

    def stalled_on_a_long_screen(self, inetd=False):
        # A 7 MB screen on one line, so no page prompt stops it: only the caller's reading.
        self.board.write("DISCLAIM.ANS", b"\x1b[1;33m" + b"#" * (7 << 20))
        c = StalledCaller(self.board, inetd=inetd)
        self.assertTrue(c.read_until("Enter your choice: "))
        c.sock.sendall(b"a")
        time.sleep(0.5)  # the kernel's queues fill; the caller reads nothing from now on
        # The door waits in the kernel, not in a loop: no processor time while it waits.
        before = cpu_seconds(c.proc.pid)
        time.sleep(0.5)
        self.assertIsNone(c.proc.poll())
        self.assertLessEqual(cpu_seconds(c.proc.pid) - before, 0.05)
        return c

    def test_signal_ends_a_send_the_caller_does_not_read(self):
        c = self.stalled_on_a_long_screen()
        start = time.monotonic()
        c.proc.send_signal(signal.SIGTERM)
        code, err = c.finish(5)
        self.assertLess(time.monotonic() - start, 2.0)
        self.assertEqual(code, 1)
        self.assertEqual(err.splitlines()[-1], " Carrier Lost ")
        c.sock.close()

    def test_last_lines_on_a_connection_nobody_reads_do_not_hold_the_door(self):
        # As inetd runs it: standard error is the connection too, and the caller reads
        # nothing. The door's last lines cannot go out; the door ends all the same.
        c = self.stalled_on_a_long_screen(inetd=True)
        start = time.monotonic()
        c.proc.send_signal(signal.SIGTERM)
        code, _ = c.finish(10)
        self.assertLess(time.monotonic() - start, 4.0)
        self.assertEqual(code, 1)
        c.sock.close()

    def test_hang_up_ends_a_send_the_caller_does_not_read(self):
        c = self.stalled_on_a_long_screen()
        start = time.monotonic()
        c.sock.close()
        code, err = c.finish(5)
        self.assertLess(time.monotonic() - start, 2.0)
        self.assertEqual(code, 1)
        self.assertEqual(err.splitlines()[-1], " Carrier Lost ")

    def test_flood_at_the_phone_prompt_keeps_memory_flat(self):
        # Under AddressSanitizer freed blocks would stay resident in its quarantine.
        asan = os.environ.get("ASAN_OPTIONS", "")
        c = Caller(self.board, env={"ASAN_OPTIONS": asan + (":" if asan else "") + "quarantine_size_mb=0"})
        e2e.road_to_phone(c)
        c.wait(" Enter one of the Phone Numbers you Logged On With  (")
        flood = b"x" * (1 << 20)  # keys the prompt ignores

        def take(mib):
            for _ in range(mib):
                c.sock.sendall(flood)
            # The door has taken the keys once it uses no processor time again.
            self.assertTrue(poll(lambda: cpu_idle(c.proc.pid), 60))
        take(1)  # the buffers at their full size
        before = rss_kb(c.proc.pid)
        take(3)
        grown = rss_kb(c.proc.pid) - before
        self.assertLess(grown, 512, "RSS grew %d kB over 3 MiB of keys" % grown)
        c.send(ALICE_PHONE)  # the prompt still works
        c.wait("Is this Correct ?")
        c.send("y")
        c.wait(" Your Account will Expire on ")
        self.assertEqual(c.finish()[0], 0)

    def test_duplicate_check_ignores_letter_case(self):
        b = self.board
        start = login_date(b)
        b.write("UserData.Dat", b.read("UserData.Dat") + encode_record("Alice Walker", 4, 30, start, start, 0))
        before = b.read("UserData.Dat")
        c = Caller(b)
        e2e.road_to_phone(c)
        c.phone(ALICE_PHONE)
        c.wait(" Your Name is already in the DataBase")
        self.assertEqual(c.finish()[0], 0)
        self.assertEqual(b.read("UserData.Dat"), before)

    def test_signup_on_a_full_disk_is_refused_and_leaves_no_torn_record(self):
        b = self.board
        before = b.read("UserData.Dat")
        c = LimitedCaller(b, len(before) + 16)  # room for 16 bytes of the new record
        e2e.road_to_phone(c)
        c.phone(ALICE_PHONE)
        c.wait(" Your Subscription could not be saved - please tell the Sysop")
        code, err = c.finish()
        self.assertEqual(code, 101)
        self.assertEqual(err.splitlines()[-5:-3], ["Run-time error occurred", "Exitcode = 101"])
        self.assertEqual(b.read("UserData.Dat"), before)
        self.assertIn(b"Exitcode = 101", b.read("PROG_ERR.LOG"))
        # With room again the sign-up lands whole after the last whole record.
        c = Caller(b)
        e2e.road_to_phone(c)
        c.phone(ALICE_PHONE)
        c.wait(" Your Account will Expire on ")
        self.assertEqual(c.finish()[0], 0)
        recs = decode_records(b.read("UserData.Dat"))
        self.assertEqual(len(b.read("UserData.Dat")), len(before) + 60)
        self.assertEqual(recs[-1][0], "ALICE WALKER")

    @unittest.skipUnless(os.geteuid() == 0, "mounting a small tmpfs needs root")
    def test_really_full_disk_leaves_no_empty_fault_log(self):
        mnt = os.path.join(self.board.tmp.name, "small")
        os.mkdir(mnt)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mnt],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no tmpfs mount here")
        try:
            b = Board(os.path.join(mnt, "board"))
            b.remote()
            # 68 records end 16 bytes short of a page: the next one needs a new block.
            data = b.read("UserData.Dat")
            b.write("UserData.Dat", data + data[:60] * (68 - len(data) // 60))
            before = b.read("UserData.Dat")
            fd = os.open(os.path.join(mnt, "filler"), os.O_WRONLY | os.O_CREAT)
            try:
                while True:  # every block taken
                    os.write(fd, b"\0" * 4096)
            except OSError:
                pass
            os.close(fd)
            c = Caller(b)
            e2e.road_to_phone(c)
            c.phone(ALICE_PHONE)
            c.wait(" Your Subscription could not be saved - please tell the Sysop")
            code, err = c.finish()
            self.assertEqual(code, 101)
            self.assertIn("Exitcode = 101", err)  # the report still reaches standard error
            self.assertEqual(len(b.read("UserData.Dat")) % 60, 0)
            self.assertEqual(b.read("UserData.Dat"), before)
            self.assertFalse(os.path.exists(b.path("PROG_ERR.LOG")))
            b.close()
        finally:
            subprocess.run(["umount", "-l", mnt])


def cpu_idle(pid):
    """True when the process used no processor time over a tenth of a second."""
    before = cpu_seconds(pid)
    time.sleep(0.1)
    return cpu_seconds(pid) - before < 0.005


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=1)
