#!/usr/bin/env python3
"""The fault sweep: each file operation of a program's main job is made to fail in turn, and
the program killed at it, on a fresh copy of the board; after each run the board's files
must be whole, nothing the program confirmed may be lost, a job left undone must be
reported, nothing may crash, and a rerun must finish the job and clear what the run left.
Each test sweeps one job in parallel and prints "runs made N, runs broken M".

A run's calls come from a clean run's trace (faultlib.SHIM). Writes fail with ENOSPC and
with a short write (half written, the rest refused), locks with ENOLCK, every other call
with EIO, and every call once with SIGKILL.

usage: fault_sweep_e2e.py BUILD_DIR [unittest names...]
"""
import concurrent.futures
import datetime
import itertools
import os
import re
import shutil
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

WORKERS = max(2, len(os.sched_getaffinity(0)))
TRACES = itertools.count()
ENTRY = re.compile(r"Expired Account (\d+) UserName [^\r\n]*\r\nDateOn [^\r\n]* Expired [^\r\n]* "
                   r"Security Level \d+ New Security \d+\r\n\r\n")
REPORT = re.compile(r"Run-time error occurred\r\nExitcode = \d+\r\nAddress of error:\r\n"
                    r"  Segment: \d+\r\n  Offset:  \d+\r\n")
TEMPORARY_OK = {"NODE1/QVL1.log", "NODE1/PROG_ERR.LOG", "NODE1/UserData.Dat"}


def kinds_for(op):
    if op in ("write", "pwrite"):
        return ["enospc", "short", "kill"]
    if op == "lock":
        return ["enolck", "kill"]
    return ["eio", "kill"]


def parse_whole(data, pattern):
    """The entries of a log made of whole entries; None when it holds anything else."""
    text = (data or b"").decode("cp437")
    out, at = [], 0
    for m in pattern.finditer(text):
        if m.start() != at:
            return None
        out.append(m.group(0))
        at = m.end()
    return out if at == len(text) else None


def records(data):
    return [bytes(data[i:i + 60]) for i in range(0, len(data) - len(data) % 60, 60)]


class Run:
    """One faulted run: what was done, and what was found wrong."""

    def __init__(self, n, op, kind):
        self.n, self.op, self.kind = n, op, kind
        self.problems = []
        self.rerun = False  # the checks are of the rerun's board

    def __repr__(self):
        return "call %d (%s, %s): %s" % (self.n, self.op, self.kind, "; ".join(self.problems))


class Job:
    """A program's job on a board: prepare the board, run it (faulted or clean), check the
    board afterwards against the clean run, and the rerun that must finish it."""

    then = None

    def prepare(self, board):
        pass

    def run(self, board, env):
        raise NotImplementedError

    def check(self, board, before, result, clean, run):
        raise NotImplementedError

    def rerun(self, board, env):
        return self.run(board, env)

    def done(self, result):
        return result.rc == 0 and bool(result.told)

    def reported(self, result):
        """A run that ended 0 without finishing said so."""
        return False


class Sweep(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qvl-sweep-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def clean_run(self, job):
        b = F.Board(job.prepare)
        try:
            before = b.files()
            trace = os.path.join(self.tmp, "clean-%s-%d.trace" % (type(job).__name__, next(TRACES)))
            r = job.run(b, b.fault_env(0, trace=trace))
            self.assertTrue(job.done(r), "the clean run did not finish: rc %s\n%s" % (r.rc, r.output))
            return F.read_trace(trace), before, b.files(), r
        finally:
            b.close()

    def one(self, job, clean, n, op, kind, then=None):
        run = Run(n, op, kind)
        b = F.Board(job.prepare)
        try:
            before = b.files()
            r = job.run(b, b.fault_env(n, kind, then))
            self.verdict(job, b, before, r, clean, run)
            if not run.problems and not job.done(r):
                r2 = job.rerun(b, b.fault_env(0))
                run.rerun = True
                if not job.done(r2):
                    run.problems.append("the rerun did not finish (rc %s): %s" % (r2.rc, r2.output[-400:]))
                job.check(b, before, r2, clean, run)
                self.left_over(b, before, run)
            elif not run.problems:
                self.left_over(b, before, run)
        except Exception as e:  # a driver failure counts as a broken run, shown in full
            run.problems.append("driver: %r" % e)
        finally:
            b.close()
        return run

    def verdict(self, job, b, before, r, clean, run):
        if r.rc is None:
            run.problems.append("hung; its screen:\n" + r.screen)
            return
        if r.rc < 0 and not (run.kind == "kill" and r.rc == -9):
            run.problems.append("crashed with signal %d" % -r.rc)
        if r.rc == 0 and not job.done(r) and not job.reported(r):
            run.problems.append("undone without a report")
        job.check(b, before, r, clean, run)

    def left_over(self, b, before, run):
        extra = set(b.files()) - set(before) - TEMPORARY_OK
        if extra:
            run.problems.append("left behind: %s" % sorted(extra))

    def sweep(self, job, plan=None):
        trace, before, after, result = self.clean_run(job)
        clean = {"before": before, "after": after, "result": result}
        if plan is None:
            plan = [(n, op, kind) for n, op, _ in trace for kind in kinds_for(op)]
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as ex:
            runs = list(ex.map(lambda p: self.one(job, clean, *p, then=job.then), plan))
        broken = [r for r in runs if r.problems]
        print("\n%s: %d calls, runs made %d, runs broken %d" % (type(job).__name__, len(trace), len(runs),
                                                               len(broken)))
        self.assertEqual(broken, [], "\n".join(map(repr, broken)))

    # ---- the jobs ----

    def test_door_signup_dorinfo(self):
        self.sweep(DoorSignup(F.remote_board))

    def test_door_signup_door32(self):
        self.sweep(DoorSignup(F.door32_board, args=("30",)))

    def test_door_exitinfo_quick_form(self):
        self.sweep(DoorSignup(F.quick_board))

    def test_editor_session(self):
        self.sweep(EditorSession())

    def test_scan_sample(self):
        self.sweep(Scan())

    def test_scan_300_subscriptions(self):
        self.sweep(Scan(big_board))

    def test_scan_expire_command(self):
        self.sweep(Scan(args=("--expire-command", "true")))

    def test_double_faults(self):
        # A write that fails, then the cut-back that would mend it fails too.
        for job in (DoorSignup(F.remote_board), EditorSession(), Scan()):
            job.then = "ftruncate"
            trace = self.clean_run(job)[0]
            plan = [(n, op, kind) for n, op, _ in trace if op in ("write", "pwrite")
                    for kind in ("enospc", "short")]
            with self.subTest(job=type(job).__name__):
                self.sweep(job, plan)

    def test_two_programs_at_once(self):
        # A door signs up while qvlscan runs on the same board, a fault in one of the two.
        for faulted in ("door", "scan"):
            with self.subTest(faulted=faulted):
                self.sweep(Together(faulted))


# ---- qvldoor ----

class DoorSignup(Job):
    def __init__(self, prepare, args=("30", "ON"), others=("RA/USERS.BBS",)):
        self.prepare_board = prepare
        self.args = args
        self.others = others  # files of the board that the sign-up leaves alone

    def prepare(self, board):
        self.prepare_board(board)

    def run(self, board, env, script=F.SIGNUP):
        return F.run_door(board, env, self.args, script)

    def rerun(self, board, env):
        r = self.run(board, env)
        # A sign-up stored before the fault is refused as a duplicate: the job is done.
        if r.rc == 0 and " Your Name is already in the DataBase" in r.screen:
            r.told = True
        return r

    def reported(self, r):
        # A caller with no phone number to check is refused, told why, and the sysop too.
        return "sign-up refused" in r.output

    def check(self, board, before, r, clean, run):
        p = run.problems
        old = before["NODE1/UserData.Dat"]
        new = clean["after"]["NODE1/UserData.Dat"][len(old):]
        now = board.read("UserData.Dat") or b""
        if now[:len(old)] != old:
            p.append("UserData.Dat: the records before the sign-up changed")
        tail = now[len(old):]
        whole = tail[:len(tail) - len(tail) % 60]
        if whole not in (b"", new):
            p.append("UserData.Dat: %d bytes appended that are not the sign-up" % len(whole))
        if len(tail) % 60 and r.rc == 0:
            p.append("UserData.Dat: a torn record after a run that ended 0")
        if r.told and whole != new:
            p.append("a sign-up the caller was told is stored is not there")
        for name, allowed in (("NODE1/EXITINFO.BBS", (476, 644)),):
            if name in before:
                data = board.read(os.path.basename(name)) or b""
                if len(data) not in allowed:
                    p.append("%s: %d bytes" % (name, len(data)))
                elif data[:453] not in (before[name][:453], clean["after"][name][:453]):
                    p.append("%s: changed" % name)
        for name in ("NODE1/DORINFO1.DEF", "NODE1/door32.sys", "RA/CONFIG.RA") + tuple(self.others):
            if name in before and board.files().get(name) not in (before[name], clean["after"].get(name)):
                p.append("%s: changed" % name)
        log = board.read("PROG_ERR.LOG")
        if parse_whole(log, REPORT) is None:
            p.append("PROG_ERR.LOG is not whole reports")
        if r.rc is not None and r.rc >= 100 and "Run-time error occurred" not in r.output:
            p.append("a fault without its report")


# ---- qvledit ----

class EditorSession(Job):
    def run(self, board, env):
        return F.edit_session(board, env)

    def rerun(self, board, env):
        return F.edit_session(board, env, steps=(), select=None)

    def done(self, r):
        return r.rc == 0 and "quit" in r.told

    def reported(self, r):
        return bool(r.notices) or "Not rebuilt" in r.screen or "Rebuilt, but" in r.screen

    def check(self, board, before, r, clean, run):
        p = run.problems
        base = records(before["NODE1/UserData.Dat"])
        mary = base[1]
        deleted = F.encode_record("DELETED", *F.decode_records(mary)[0][1:])
        alice = records(clean["after"]["NODE1/UserData.Dat"])[-1]
        if r.rc is not None and r.rc > 0 and not any(w in r.screen for w in ("qvledit", "Not Found", "could not be read")):
            p.append("ended %d without a word" % r.rc)
        for step, _, data in r.notices + [("end", "", board.read("UserData.Dat"))]:
            if data is None:
                p.append("UserData.Dat is gone (%s)" % step)
                continue
            # A failed append whose cut failed too leaves a part record, no record at all: the
            # next append writes over it and a rebuild copies whole records only.
            if len(data) % 60 and not (self.then and r.notices and not run.rerun):
                p.append("UserData.Dat: a torn record (%s)" % step)
            recs = records(data)
            if [x for x in recs if x not in (mary, deleted, alice)] != [base[0]] + base[2:]:
                p.append("UserData.Dat: the other records changed (%s)" % step)
            if recs.count(alice) > 1 or recs.count(mary) + recs.count(deleted) > 1:
                p.append("UserData.Dat: a record twice (%s)" % step)
            if step == "add" and alice in recs:
                p.append("an add reported as not saved is there")
            if step == "save" and mary not in recs:
                p.append("a save reported as not saved changed the record")
            if step == "end":
                if "add" in r.told and alice not in recs:
                    p.append("the add the editor confirmed is not there")
                if "save" in r.told and mary in recs:
                    p.append("the save the editor confirmed is not there")
                if "quit" in r.told and deleted in recs:
                    p.append("the rebuild said nothing and left the DELETED record")


# ---- qvlscan ----

def big_board(board):
    """300 users and 300 subscriptions, 100 of them run out (the sample's 6 users and 5
    subscriptions among them)."""
    users = board.read("USERS.BBS", "RA")
    proto = users[158 * 1:158 * 2]
    today = datetime.date.today()
    old = (today - datetime.timedelta(days=400)).strftime("%m/%d/%y")
    new = today.strftime("%m/%d/%y")
    subs = bytearray(board.read("UserData.Dat"))
    expired = sum(1 for r in F.decode_records(subs) if r[0] in ("JOHN SMITH", "Peter O'brien", "Bob Miller"))
    extra_users = bytearray()
    for i in range(6, 300):
        name = ("User %03d" % i).encode("cp437")
        rec = bytearray(proto)
        rec[0:36] = bytes([len(name)]) + name + bytes(35 - len(name))
        extra_users += rec
        if len(subs) // 60 < 300:
            run_out = expired < 100
            expired += run_out
            subs += F.encode_record("User %03d" % i, i, 20, old if run_out else new,
                                    "12/31/99", 365)
    board.write("USERS.BBS", users + bytes(extra_users), "RA")
    board.write("UserData.Dat", bytes(subs))


class Scan(Job):
    def __init__(self, prepare=None, args=()):
        self.prepare_board = prepare
        self.args = args

    def prepare(self, board):
        if self.prepare_board:
            self.prepare_board(board)

    def run(self, board, env):
        return F.run_scan(board, env, self.args)

    def check(self, board, before, r, clean, run):
        p = run.problems
        u0, u1 = before["RA/USERS.BBS"], clean["after"]["RA/USERS.BBS"]
        u = board.read("USERS.BBS", "RA") or b""
        if len(u) != len(u0):
            p.append("USERS.BBS: %d bytes, was %d" % (len(u), len(u0)))
            return
        changed = set()
        for i in range(0, len(u), 158):
            rec = u[i:i + 158]
            if rec not in (u0[i:i + 158], u1[i:i + 158]):
                p.append("USERS.BBS: record %d is neither the old nor the new one" % (i // 158))
            elif rec != u0[i:i + 158]:
                changed.add(i // 158)
        full = parse_whole(clean["after"].get("NODE1/QVL1.log"), ENTRY) or []
        log = parse_whole(board.read("QVL1.log"), ENTRY)
        if log is None:
            # Only a failed write whose cut-back failed too may leave a torn end, reported,
            # and the next run cuts it off.
            if not (self.then and r.rc is not None and r.rc > 0 and not run.rerun):
                p.append("QVL1.log is not whole entries")
            return
        if run.rerun:
            first, last = log[:len(log) - len(full)], log[len(log) - len(full):]
            if last != full or first != full[:len(first)]:
                p.append("QVL1.log after the rerun is not the run's entries")
        elif log != full[:len(log)]:
            p.append("QVL1.log holds entries the run does not make")
        elif r.rc == 0 and (u != u1 or log != full):
            p.append("ended 0 without finishing")
        logged = {int(ENTRY.match(e).group(1)) for e in log}
        unlogged = changed - logged
        if r.rc is not None and r.rc > 0 and len(unlogged) > 1:
            p.append("%d users changed but not logged after an error" % len(unlogged))
        if r.rc is not None and r.rc > 0 and "error" not in r.output:
            p.append("ended %d without a word" % r.rc)


# ---- two programs at once ----

class Together(Job):
    """A door signs up on the big board; when its caller reaches the phone prompt, qvlscan
    starts on the same board. One of the two runs with the fault, the other clean."""

    def __init__(self, faulted):
        self.faulted = faulted
        self.door = DoorSignup(F.remote_board, others=())
        self.scan = Scan()

    def prepare(self, board):
        F.remote_board(board)
        big_board(board)

    def run(self, board, env):
        clean = board.fault_env(0)  # counted only: no fault, and no pauses
        door_env, scan_env = (env, clean) if self.faulted == "door" else (clean, env)
        scan = {}
        started = threading.Event()

        def start_scan():
            if not started.is_set():
                started.set()
                t = threading.Thread(target=lambda: scan.setdefault("r", F.run_scan(board, scan_env)))
                t.start()
                scan["thread"] = t
            return ""
        script = [(text, keys) for text, keys in F.SIGNUP]
        i = next(i for i, (text, _) in enumerate(script) if "Phone Numbers" in text)
        script[i] = (script[i][0], _Deferred(start_scan, script[i][1]))
        r = F.run_door(board, door_env, self.door.args, script)
        if "thread" not in scan:
            start_scan()
        scan["thread"].join()
        r.scan = scan["r"]
        return r

    def done(self, r):
        return self.door.done(r) and self.scan.done(r.scan)

    def reported(self, r):
        mine, other = (r, r.scan) if self.faulted == "door" else (r.scan, r)
        return mine.rc != 0 and other.rc == 0

    def rerun(self, board, env):
        r = self.door.rerun(board, env)
        r.scan = self.scan.rerun(board, env)
        return r

    def check(self, board, before, r, clean, run):
        mine, other = (r, r.scan) if self.faulted == "door" else (r.scan, r)
        if other.rc != 0 or (self.faulted == "scan" and not other.told):
            run.problems.append("the program without the fault did not finish (rc %s)" % other.rc)
        self.door.check(board, before, r, clean, run)
        self.scan.check(board, before, r.scan, clean, run)
        if mine.rc is not None and mine.rc < 0 and not (run.kind == "kill" and mine.rc == -9):
            run.problems.append("crashed with signal %d" % -mine.rc)


class _Deferred(str):
    """Keys that start something first (faultlib.run_door sends str(keys))."""

    def __new__(cls, action, keys):
        s = super().__new__(cls, keys)
        s.action = action
        return s

    def encode(self, *args):
        self.action()
        return str.encode(str(self), *args)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
