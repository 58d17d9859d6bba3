"""The fault tests' tools: a board per run, the preload library that counts and fails the file
operations of one program (libqvl_fault_shim.so, built from fault_shim.cpp), and the three
programs driven through their main jobs without a terminal emulator: qvlscan with pipes,
qvldoor with its caller on a socket pair, qvledit in tmux."""
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import decode_records, encode_record  # noqa: E402,F401  (for the tests)

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.abspath("build")
SHIM = os.path.join(BUILD, "libqvl_fault_shim.so")
DOOR = os.path.join(BUILD, "qvldoor")
EDIT = os.path.join(BUILD, "qvledit")
SCAN = os.path.join(BUILD, "qvlscan")
BOARD_TOOL = os.path.join(BUILD, "qvlboard")

ALICE_PHONE = "2175550175"
STORED = " Your Account will Expire on "
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\xff[\xfb-\xfe].|\x0c")

_template = None


def template():
    """The sample board, written once per process and copied for every run."""
    global _template
    if _template is None:
        tmp = tempfile.mkdtemp(prefix="qvl-faults-template-")
        _template = os.path.join(tmp, "board")
        subprocess.run([BOARD_TOOL, _template], check=True, stdout=subprocess.DEVNULL)
    return _template


class Board:
    """A copy of the sample board in a temporary directory (its real path, as the shim sees
    the programs' files); the node directory is NODE1."""

    def __init__(self, prepare=None):
        self.tmp = tempfile.mkdtemp(prefix="qvl-faults-")
        self.root = os.path.realpath(os.path.join(self.tmp, "board"))
        shutil.copytree(template(), self.root, symlinks=True)
        self.node = os.path.join(self.root, "NODE1")
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("QVL_") and k not in ("COMSPEC", "SHELL", "OUTBUFF", "LD_PRELOAD")}
        self.env["QVL_DRIVE_C"] = self.root
        self.env["PATH"] = os.path.join(self.root, "RA") + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        if prepare:
            prepare(self)

    def path(self, name, where="NODE1"):
        return os.path.join(self.root, where, name) if where else os.path.join(self.root, name)

    def read(self, name, where="NODE1"):
        try:
            with open(self.path(name, where), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def write(self, name, data, where="NODE1"):
        with open(self.path(name, where), "wb") as f:
            f.write(data)

    def files(self):
        """Every file of the board, by its path under the root."""
        out = {}
        for top, _, names in os.walk(self.root):
            for n in names:
                p = os.path.join(top, n)
                with open(p, "rb") as f:
                    out[os.path.relpath(p, self.root)] = f.read()
        return out

    def fault_env(self, at=0, kind="eio", then=None, trace=None, base=None):
        e = dict(base or self.env)
        e.update({"LD_PRELOAD": SHIM, "QVL_FAULT_DIR": self.root, "QVL_FAULT_AT": str(at),
                  "QVL_FAULT_KIND": kind, "QVL_FAULT_NOSLEEP": "1"})
        if then:
            e["QVL_FAULT_THEN"] = then
        if trace:
            e["QVL_FAULT_TRACE"] = trace
        # A sanitized build's runtime need not come first: the shim only passes calls on.
        e["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        return e

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)


def read_trace(path):
    """The calls a run made: [(n, op, path)]."""
    out = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                n, op, p = line.rstrip("\n").split(" ", 2)
                if not op.startswith("("):
                    out.append((int(n), op, p))
    except FileNotFoundError:
        pass
    return out


class Result:
    def __init__(self, rc, output, told=False, screen=""):
        self.rc = rc          # exit code; minus the signal that ended it
        self.output = output  # what it wrote for the sysop (standard error, the final screen)
        self.told = told      # the job was confirmed to its user
        self.screen = screen  # what the caller or the sysop saw


# ---- qvlscan ----

def run_scan(board, env, args=(), timeout=30):
    p = subprocess.run([SCAN] + list(args), cwd=board.node, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=timeout)
    out = (p.stdout + p.stderr).decode("utf-8", "replace")
    return Result(p.returncode, out, told=p.returncode == 0)


# ---- qvldoor ----

SIGNUP = [("Enter your choice: ", "a"), ("Press [Enter] to return to the menu", "\r"),
          ("Enter your choice: ", "b"), ("Press [Enter] to return to the menu", "\r"),
          ("Enter your choice: ", "c"), ("Did you Read the Disclaimer and BBS Regulations ?", "y"),
          (" Enter one of the Phone Numbers you Logged On With  (", ALICE_PHONE), ("Is this Correct ?", "y")]


def run_door(board, env, args=("30", "ON"), script=SIGNUP, timeout=30):
    """The door for one caller on a socket pair; the caller answers each prompt of the script
    as it appears (the screen without its colour codes). Result.told: the caller saw that the
    sign-up was stored."""
    sock, door_end = socket.socketpair()
    e = dict(env)
    e["QVL_CONSOLE"] = "none"
    e["QVL_COM1"] = "fd:%d" % door_end.fileno()
    proc = subprocess.Popen([DOOR] + list(args), cwd=board.node, env=e, pass_fds=(door_end.fileno(),),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    door_end.close()
    raw = bytearray()
    text = ""
    step = pos = 0
    end = time.monotonic() + timeout
    open_sock = True
    try:
        while open_sock and time.monotonic() < end:
            ready, _, _ = select.select([sock], [], [], 0.5)
            if not ready:
                if proc.poll() is not None:
                    break
                continue
            try:
                data = sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                open_sock = False
                break
            raw += data
            text = ANSI.sub(b"", bytes(raw)).decode("cp437")
            while step < len(script):
                at = text.find(script[step][0], pos)
                if at < 0:
                    break
                pos = at + len(script[step][0])
                try:
                    sock.sendall(script[step][1].encode("cp437"))
                except OSError:
                    open_sock = False
                step += 1
        rc = proc.wait(max(1.0, end - time.monotonic()))
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        rc = None  # hung
    finally:
        sock.close()
    err = proc.stderr.read().decode("utf-8", "replace")
    proc.stderr.close()
    return Result(rc, err, told=STORED in text, screen=text)


def door32_board(board):
    """The board's node as one that writes DOOR32.SYS alone (the caller on QVL_COM1)."""
    for name in ("DORINFO1.DEF", "EXITINFO.BBS"):
        os.remove(board.path(name))
    board.write("door32.sys", "".join(l + "\r\n" for l in [
        "1", "0", "38400", "Mystic BBS v1.12", "5", "Alice Walker", "Alice Walker", "30", "60", "1", "1"])
        .encode("cp437"))


def remote_board(board):
    """The node's DORINFO1.DEF as the board writes it for a remote caller on COM1."""
    lines = board.read("DORINFO1.DEF").decode("cp437").split("\r\n")[:12]
    lines[3], lines[4] = "COM1", "19200 BAUD,N,8,1"
    board.write("DORINFO1.DEF", "".join(l + "\r\n" for l in lines).encode("cp437"))


def quick_board(board):
    """A remote caller with the other board's 644-byte EXITINFO.BBS, converted at the start
    and back at the end."""
    remote_board(board)
    rec = board.read("EXITINFO.BBS")
    quick = rec[:453] + bytes([rec[475], 1]) + bytes(180) + bytes([3]) + b"TOP" + bytes(5)
    board.write("EXITINFO.BBS", quick)


# ---- qvledit in tmux ----

_sessions = iter(range(1 << 30))


class Tmux:
    """One program in an 80 x 25 tmux pane on a server of its own."""

    def __init__(self, board, env, program, args=()):
        self.name = "qvl-faults-%d-%d" % (os.getpid(), next(_sessions))
        self.tmux = ["tmux", "-L", self.name, "-f", "/dev/null"]
        self.status = os.path.join(board.tmp, "%s.rc" % self.name)
        inner = [program] + list(args)
        cmd = "env -i %s %s; echo $? > %s; exec sleep 60" % (
            " ".join(shq("%s=%s" % kv) for kv in sorted(env.items())), " ".join(shq(a) for a in inner),
            shq(self.status))
        subprocess.run(self.tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-c", board.node, cmd],
                       check=True, env={k: v for k, v in os.environ.items() if k != "LD_PRELOAD"})

    def screen(self):
        p = subprocess.run(self.tmux + ["capture-pane", "-p"], capture_output=True, text=True)
        return p.stdout

    def keys(self, *keys):
        subprocess.run(self.tmux + ["send-keys"] + list(keys), check=False)

    def type(self, text):
        subprocess.run(self.tmux + ["send-keys", "-l", text], check=False)

    def exited(self):
        try:
            with open(self.status) as f:
                return int(f.read().strip() or "0")
        except (FileNotFoundError, ValueError):
            return None

    def wait(self, *texts, timeout=10.0):
        """The first of the texts the screen shows; None when the program ends (or the time
        runs out) without it."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            s = self.screen()
            for t in texts:
                if t in s:
                    return t
            if self.exited() is not None:
                s = self.screen()
                return next((t for t in texts if t in s), None)
            time.sleep(0.02)
        return None

    def wait_exit(self, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            rc = self.exited()
            if rc is not None:
                return rc
            time.sleep(0.02)
        return None

    def close(self):
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def shq(s):
    return "'" + s.replace("'", "'\\''") + "'"


EDIT_NOTICES = ("press any key", "ABORTING", "not found at", " Not saved: ")


def edit_session(board, env, steps=("add", "save"), select="mary", timeout=10.0):
    """qvledit in tmux: selects Mary Jones, adds Alice Walker (a user of USERS.BBS), renames
    Mary Jones DELETED and saves, and quits with Q (which saves again and removes the DELETED
    record); `select` None selects the last record instead and `steps` () only quits.
    Result.told: the steps ("add", "save", "quit") taken without a word against them;
    Result.notices: (step, screen, UserData.Dat as the notice was shown) for every notice."""
    # The editor's own records of its saves: a save that works changes nothing on the screen
    # (the record's line was there before), so its record says when the save is done.
    log_dir = tempfile.mkdtemp(prefix="qvl-edit-log-")
    log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    log.bind(os.path.join(log_dir, "log"))
    env = dict(env, TERM="xterm", QVL_SYSLOG="1", QVL_SYSLOG_SOCKET=os.path.join(log_dir, "log"))
    t = Tmux(board, env, EDIT)
    told, notices = set(), []

    def forget_records():
        """Drops what the editor recorded before (a failed add records "not saved" too)."""
        log.setblocking(False)
        try:
            while log.recv(4096):
                pass
        except BlockingIOError:
            pass

    def save_recorded():
        """True once the editor records the save, False when it records "not saved" (its
        notice follows), None when it ends or the time runs out first."""
        end = time.monotonic() + timeout
        log.settimeout(0.05)
        while time.monotonic() < end:
            try:
                text = log.recv(4096).decode("utf-8", "replace")
            except socket.timeout:
                if t.exited() is not None:
                    return None
                continue
            if re.search(r"\]: (record \d+ saved|not saved)", text):
                return "not saved" not in text
        return None

    def notice(step):
        notices.append((step, t.screen(), board.read("UserData.Dat")))  # the editor waits
        t.keys("Enter")
        end = time.monotonic() + timeout
        while time.monotonic() < end and t.exited() is None and any(n in t.screen() for n in EDIT_NOTICES):
            time.sleep(0.02)

    def answer(step, *done):
        """Waits for the step's done marker (the line of the record number, which reads 0
        when the file could not be opened again), answering a notice first; True when no
        notice came, None when neither came."""
        r = t.wait(*(EDIT_NOTICES + done + ("Record number 0 out of",)), timeout=timeout)
        if r in EDIT_NOTICES:
            notice(step)
            return False
        return True if r else None

    def typed(*keys):
        for k in keys:
            if k in ("Enter", "M-d"):
                t.keys(k)
            else:
                t.type(k)

    try:
        if t.wait("Or Press return", timeout=timeout) is None:
            return edit_result(t, told, notices)
        typed(*([select, "Enter"] if select else ["Enter"]))
        if t.wait("Edit which Field", timeout=timeout) is None:
            return edit_result(t, told, notices)
        if "add" in steps:
            typed("A")
            if t.wait("Enter Users Name", timeout=timeout) is None:
                return edit_result(t, told, notices)
            typed("Alice Walker", "Enter", "01/02/94", "Enter", "30", "Enter")
            if t.wait("Correct if Needed", timeout=timeout) is None:
                return edit_result(t, told, notices)
            typed("Enter")
            r = answer("add", "Record number 6 out of")
            if r is None:
                return edit_result(t, told, notices)
            if r:
                told.add("add")
        if "save" in steps:
            typed("1", "M-d", "DELETED", "Enter")
            if t.wait("1: Name            DELETED", timeout=timeout) is None:
                return edit_result(t, told, notices)
            forget_records()
            typed("S")
            r = save_recorded()
            if r is None:
                return edit_result(t, told, notices)
            if r:
                told.add("save")
            elif answer("save") is None:
                return edit_result(t, told, notices)
        typed("Q")
        for _ in range(3):
            if t.wait(*EDIT_NOTICES, timeout=timeout) is None:
                break
            notice("quit")
        rc = t.wait_exit(timeout)
        if rc == 0 and not any(n[0] == "quit" for n in notices) and "Not rebuilt" not in t.screen():
            told.add("quit")
        return edit_result(t, told, notices)
    finally:
        t.close()
        log.close()
        shutil.rmtree(log_dir, ignore_errors=True)


def edit_result(t, told, notices):
    rc = t.wait_exit(2.0)
    if rc is not None and rc > 128:
        rc = -(rc - 128)  # the shell's status of a program a signal ended
    screen = t.screen()
    r = Result(rc, "\n".join([n[1] for n in notices] + [screen]), told=told, screen=screen)
    r.notices = notices
    return r


def find_call(trace, op, name, nth=1):
    """The number of the nth call of `op` on a file whose name ends in `name` (any case)."""
    hits = [n for n, o, p in trace if o == op and p.lower().endswith(name.lower())]
    return hits[nth - 1] if len(hits) >= nth else None


def count_calls(board_maker, job, tmpdir):
    """The calls a clean run of `job` makes: [(n, op, path)]."""
    b = board_maker()
    try:
        trace = os.path.join(tmpdir, "count-%d.trace" % next(_sessions))
        job(b, b.fault_env(0, trace=trace))
        return read_trace(trace)
    finally:
        b.close()
