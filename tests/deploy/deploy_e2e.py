#!/usr/bin/env python3
"""The suite as a sysop installs and wires it: an install into a temporary prefix and the
programs run from there on a sample board, the manual pages (lint, sections, the same
things as --help), the Debian package, and each example in examples/ run the way its host
(systemd, inetd, cron, a BBS package) would run it. System-log records are read from a
stand-in log socket.

usage: deploy_e2e.py BUILD_DIR SOURCE_DIR [unittest names...]
"""
import glob
import gzip
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import poll  # noqa: E402
from socket_reader import SocketReader  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
SOURCE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "."
PROGRAMS = ["qvldoor", "qvledit", "qvlscan", "qvlwatch", "qvlboard"]
PAGES = {"qvldoor.1": "man1", "qvledit.1": "man1", "qvlscan.1": "man1", "qvlwatch.1": "man1",
         "qvlboard.1": "man1", "qvl.5": "man5"}
EXAMPLES = ["README", "crontab", "enigma-bbs-menu.hjson", "inetd.conf", "qvl-enigma-bridge",
            "qvl-expire-enigma", "qvl-node.sh", "qvl-node@.service", "qvl-node@.socket",
            "synchronet-door.txt"]
# The sections every page has, in the order man-pages(7) gives them; section 1 pages also
# have OPTIONS and EXIT STATUS.
SECTIONS_1 = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES",
              "EXAMPLES", "SEE ALSO"]
SECTIONS_5 = ["NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"]
TELNET_OFFER = b"\xff\xfb\x01"  # IAC WILL ECHO: the door speaks telnet


def expected_install_files():
    files = {"bin/" + p for p in PROGRAMS}
    files |= {"share/man/%s/%s.gz" % (d, p) for p, d in PAGES.items()}
    files |= {"share/doc/qvl/examples/" + e for e in EXAMPLES}
    return files


class Prefix:
    """One install of the build tree into a temporary prefix, shared by the tests."""
    tmp = None
    path = None

    @classmethod
    def get(cls):
        if cls.path is None:
            cls.tmp = tempfile.TemporaryDirectory(prefix="qvl-prefix-")
            cls.path = os.path.join(cls.tmp.name, "usr")
            subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.path], check=True,
                           stdout=subprocess.DEVNULL)
        return cls.path


def program(name):
    return os.path.join(Prefix.get(), "bin", name)


def example(name):
    return os.path.join(Prefix.get(), "share/doc/qvl/examples", name)


def base_env():
    """What a service manager, inetd or cron hands a program: no QVL_ settings, a short PATH
    that reaches the installed programs."""
    return {"PATH": os.path.join(Prefix.get(), "bin") + ":/usr/bin:/bin", "LANG": "C.UTF-8"}


class Board:
    """The sample board, written by the installed qvlboard; with `remote` (qvlboard --remote)
    NODE1's drop file names a remote call on COM1."""

    def __init__(self, remote=False):
        self.tmp = tempfile.TemporaryDirectory(prefix="qvl-deploy-")
        self.root = os.path.join(self.tmp.name, "bbs")
        subprocess.run([program("qvlboard")] + (["--remote"] if remote else []) + [self.root], check=True,
                       stdout=subprocess.DEVNULL, cwd=self.tmp.name)
        self.node = os.path.join(self.root, "NODE1")
        self.log_path = os.path.join(self.tmp.name, "log")
        self.log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.log.bind(self.log_path)
        self.log.setblocking(False)

    def env(self, **extra):
        """base_env() for a program on this board: its drive C, its RA folder first on PATH."""
        env = dict(base_env(), QVL_DRIVE_C=self.root, **extra)
        env["PATH"] = os.path.join(self.root, "RA") + ":" + env["PATH"]
        return env

    def syslog_env(self):
        return {"QVL_SYSLOG_SOCKET": self.log_path}

    def records(self, ident):
        out = []
        while True:
            try:
                record = self.log.recv(4096).decode("utf-8")
            except BlockingIOError:
                return out
            head, _, text = record.partition("]: ")
            if " %s[" % ident in head:
                out.append(text)

    def close(self):
        self.log.close()
        self.tmp.cleanup()

    def place(self, text):
        """An example's text with its placeholder board paths pointing at this board."""
        return text.replace("/srv/bbs/qvl", self.node).replace("/srv/bbs", self.root)


class TelnetCaller:
    """A caller on a connected socket: reads what the door sends, types keys."""

    def __init__(self, sock):
        self.sock = sock
        self.reader = SocketReader(sock)
        self.seen = self.reader.seen

    def wait(self, text, timeout=10.0):
        if not poll(lambda: text in self.seen(), timeout):
            raise AssertionError("caller never saw %r; got %r" % (text, self.seen()[-400:]))

    def hang_up_at_menu(self):
        """The caller's own way out: H at the menu, then Y."""
        self.wait(b"Enter your choice: ")
        self.sock.sendall(b"h")
        self.wait(b"Are Out Sure ?")
        self.sock.sendall(b"y")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect(port, timeout=10.0):
    end = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            if time.monotonic() > end:
                raise
            time.sleep(0.05)


def unit_settings(path):
    """The Key=Value settings of a systemd unit file, section by section."""
    sections, current = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                current = sections.setdefault(line.strip("[]"), {})
                continue
            key, _, value = line.partition("=")
            current.setdefault(key, []).append(value)
    return sections


def door_takes_drop_paths():
    """The door's -D/-N options (the BBS-package examples need them)."""
    out = subprocess.run([program("qvldoor"), "--help"], capture_output=True, text=True).stdout
    return "-D PATH" in out


def rendered(page_path):
    env = dict(os.environ, MANWIDTH="100", LANG="C.UTF-8")
    r = subprocess.run(["man", "-l", page_path], capture_output=True, env=env)
    return r.returncode, re.sub(r".\x08", "", r.stdout.decode("utf-8", "replace")), r.stderr


class Install(unittest.TestCase):
    def test_install_tree_and_programs_run_from_the_prefix(self):
        prefix = Prefix.get()
        files = {os.path.relpath(os.path.join(d, f), prefix)
                 for d, _, fs in os.walk(prefix) for f in fs}
        self.assertEqual(files, expected_install_files())
        for p in PROGRAMS:
            self.assertTrue(os.access(program(p), os.X_OK), p)
            # Nothing ties an installed program to the build or the source tree.
            dyn = subprocess.run(["readelf", "-d", program(p)], capture_output=True, text=True)
            if dyn.returncode == 0:
                self.assertNotIn("RPATH", dyn.stdout, p)
                self.assertNotIn("RUNPATH", dyn.stdout, p)
        self.assertTrue(os.access(example("qvl-node.sh"), os.X_OK))
        version = subprocess.run([program("qvlscan"), "--version"], capture_output=True, text=True,
                                 env=base_env(), cwd="/")
        self.assertEqual(version.stdout.split()[0], "qvlscan")
        for args in ([], ["--remote"], ["--bogus", "dir"], ["a", "b"]):
            r = subprocess.run([program("qvlboard")] + args, capture_output=True, text=True, cwd="/")
            self.assertEqual(r.returncode, 2, args)
            self.assertIn("usage: qvlboard [--remote] DIR", r.stderr)
        # The analyzer from the prefix on a board written by the installed qvlboard.
        b = Board()
        try:
            env = b.env(QVL_SYSLOG="1", **b.syslog_env())
            r = subprocess.run([program("qvlscan")], capture_output=True, text=True, env=env,
                               cwd=b.node, stdin=subprocess.DEVNULL)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("Record# 1 UserName John Smith", r.stdout)
            self.assertTrue(os.path.exists(os.path.join(b.node, "QVL1.log")))
            self.assertEqual(b.records("qvlscan"), [
                "UserData.Dat: 5 subscriptions read, 3 expired, 3 users changed, 0 failures; "
                "exit code 0"])
        finally:
            b.close()

    @unittest.skipUnless(shutil.which("unshare") and os.geteuid() == 0, "needs root and unshare")
    def test_syslog_through_the_system_log_socket(self):
        """Without QVL_SYSLOG_SOCKET the record goes through syslog(3) to /dev/log: seen here
        in a mount namespace of its own whose /dev/log is a stand-in socket."""
        b = Board()
        try:
            script = (
                "import os, socket, subprocess, sys\n"
                "subprocess.run(['mount', '-t', 'tmpfs', 'none', '/dev'], check=True)\n"
                "s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)\n"
                "s.bind('/dev/log')\n"
                "subprocess.run(sys.argv[1:], input=b'', stdout=subprocess.PIPE)\n"
                "s.settimeout(5)\n"
                "sys.stdout.write(s.recv(4096).decode())\n")
            env = b.env(QVL_SYSLOG="1")
            r = subprocess.run(["unshare", "-m", "--propagation", "private", sys.executable, "-c",
                                script, program("qvlscan")],
                               capture_output=True, text=True, env=env, cwd=b.node)
            if r.returncode != 0 and "mount" in r.stderr:
                self.skipTest("no mount namespace here: " + r.stderr.strip()[-200:])
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertRegex(r.stdout, r"^<14>\w{3} [ \d]\d \d\d:\d\d:\d\d qvlscan\[\d+\]: "
                                       r"UserData\.Dat: 5 subscriptions read, 3 expired")
        finally:
            b.close()


class Manual(unittest.TestCase):
    def pages(self):
        return [os.path.join(SOURCE, "man", p) for p in PAGES]

    @unittest.skipUnless(shutil.which("mandoc"), "mandoc is not installed")
    def test_mandoc_lint_clean(self):
        for page in self.pages():
            r = subprocess.run(["mandoc", "-T", "lint", "-W", "warning", page], capture_output=True,
                               text=True)
            self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""), page)

    @unittest.skipUnless(shutil.which("groff"), "groff is not installed")
    def test_groff_warns_of_nothing(self):
        for page in self.pages():
            r = subprocess.run(["groff", "-ww", "-z", "-man", page], capture_output=True, text=True)
            self.assertEqual((r.returncode, r.stderr), (0, ""), page)

    @unittest.skipUnless(shutil.which("man"), "man is not installed")
    def test_installed_pages_render_with_their_sections(self):
        version = subprocess.run([program("qvlscan"), "--version"], capture_output=True,
                                 text=True).stdout.split()[1]
        for page, where in PAGES.items():
            path = os.path.join(Prefix.get(), "share/man", where, page + ".gz")
            code, text, err = rendered(path)
            self.assertEqual((code, err), (0, b""), page)
            headings = [l for l in text.splitlines() if re.fullmatch(r"[A-Z][A-Z ]+", l)]
            want = SECTIONS_1 if page.endswith(".1") else SECTIONS_5
            self.assertEqual(headings, want, page)
            with gzip.open(path, "rt") as f:
                source = f.read()
            with open(os.path.join(SOURCE, "man", page)) as f:
                self.assertEqual(source, f.read(), page)
            # The page's version is the programs' version.
            th = re.search(r'^\.TH \S+ \d \S+ "qvl (\S+)"', source, re.M)
            self.assertEqual(th.group(1), version, page)

    @unittest.skipUnless(shutil.which("man"), "man is not installed")
    def test_help_and_manual_say_the_same_things(self):
        """Every option, environment variable and exit code --help names is in the manual."""
        for name in PROGRAMS:
            help_text = subprocess.run([program(name), "--help"], capture_output=True,
                                       text=True).stdout
            _, page, _ = rendered(os.path.join(SOURCE, "man", name + ".1"))
            flat = " ".join(page.split())
            options = set(re.findall(r"(?<![\w-])--?[a-zA-Z][a-z-]*", help_text))
            variables = set(re.findall(r"\b[A-Z][A-Z0-9]*_[A-Z0-9_]*[A-Z0-9]\b", help_text))
            variables |= {v for v in ("PATH", "OUTBUFF", "COMSPEC", "SHELL", "TERM")
                          if re.search(r"\b%s\b" % v, help_text)}
            for item in sorted(options | variables):
                self.assertIn(item, flat, "%s --help names %s; its manual does not" % (name, item))
            # And the other way: every variable the manual's ENVIRONMENT names is in --help.
            environment = re.search(r"\nENVIRONMENT\n(.*?)\n[A-Z][A-Z ]+\n", page, re.S).group(1)
            for tag in re.findall(r"^ {7}(\S[^\n]*?)(?: {2,}|\n|$)", environment, re.M):
                for item in re.findall(r"\b[A-Z][A-Z0-9_]*[A-Z0-9]\b", tag):
                    self.assertIn(item, help_text,
                                  "%s's manual names %s; its --help does not" % (name, item))
            exits = re.search(r"Exit codes?:(.*?)(\n\n|\Z)", help_text, re.S | re.I)
            status = re.search(r"\nEXIT STATUS\n(.*?)\n[A-Z][A-Z ]+\n", page, re.S)
            if exits:
                self.assertIsNotNone(status, name)
                for code in set(re.findall(r"(?<![\w.])\d{1,3}(?![\w.])", exits.group(1))):
                    if code in ("0", "1") or int(code) > 1:
                        self.assertRegex(status.group(1), r"(?<!\d)%s(?!\d)" % code,
                                         "%s: exit code %s" % (name, code))


def entry(text, start, stop):
    """The part of text from the line that matches `start` up to the next line that matches
    `stop`, its blanks flattened ("" when `start` matches no line)."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if re.match(start, line):
            end = next((j for j in range(i + 1, len(lines)) if re.match(stop, lines[j])), len(lines))
            return " ".join(" ".join(lines[i:end]).split())
    return ""


class Statements(unittest.TestCase):
    """--help, the manual pages and the README make the same statements where they speak of
    one thing, and the examples they give do what they say on the sample board."""

    @unittest.skipUnless(shutil.which("man"), "man is not installed")
    def test_help_pages_and_readme_agree(self):
        help_text = subprocess.run([program("qvldoor"), "--help"], capture_output=True,
                                   text=True).stdout
        page = rendered(os.path.join(SOURCE, "man", "qvldoor.1"))[1]
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        # (what, where --help, the page and the README speak of it, what each must say)
        help_entry, page_entry = r"^  \S", r"^ {7}\S"  # where the next entry starts
        cases = (
            ("OUTBUFF", (r"^  OUTBUFF", r"^ {7}OUTBUFF$", r"^\| `OUTBUFF`"),
             (r"\b4 KB\b", r"\b16 KB\b")),
            ("SubscriptionLength", (r"^  SubscriptionLength", r"^ {7}SubscriptionLength$",
                                    r"^graphics, `\.ASC` otherwise"),
             (r"0(\.\.| to )32767", r"default 365|Default 365|\(default 365")),
            ("-N", (r"^  -N NODE", r"^ {7}-N NODE$", r"^move, the rest stays"),
             (r"1(\.\.| to )255",)),
        )
        for what, (in_help, in_page, in_readme), says in cases:
            texts = {"--help": entry(help_text, in_help, help_entry),
                     "qvldoor(1)": entry(page, in_page, page_entry),
                     "README": entry(readme, in_readme, r"^$")}
            for where, text in texts.items():
                self.assertTrue(text, "%s: no entry for %s" % (where, what))
                for statement in says:
                    self.assertRegex(text, statement, "%s on %s" % (where, what))
        # The stored name is the drop file's, in its case, wherever the file is described.
        qvl5 = " ".join(rendered(os.path.join(SOURCE, "man", "qvl.5"))[1].split())
        for where, text in (("qvl(5)", qvl5), ("README", " ".join(readme.split()))):
            self.assertTrue("name as the drop file writes it" in text, where)
        self.assertNotIn("upper case as the door stores it", qvl5)

    @unittest.skipUnless(shutil.which("man"), "man is not installed")
    def test_door_examples_name_programs_where_the_package_puts_them(self):
        """Each EXAMPLES command of qvldoor(1) runs a program on PATH (bin) or a file the
        install puts where the command names it (under /usr)."""
        page = rendered(os.path.join(SOURCE, "man", "qvldoor.1"))[1]
        examples = re.search(r"\nEXAMPLES\n(.*?)\n[A-Z][A-Z ]+\n", page, re.S).group(1)
        commands = [l.strip() for l in examples.splitlines() if l.startswith(" " * 14)]
        self.assertGreaterEqual(len(commands), 3, examples)
        for command in commands:
            words = [w for w in shlex.split(command) if not re.match(r"^[A-Z_][A-Z0-9_]*=", w)]
            run = words[0]
            if run.startswith("/usr/"):
                self.assertTrue(os.access(os.path.join(Prefix.get(), run[len("/usr/"):]), os.X_OK),
                                command)
            else:
                self.assertTrue(os.access(program(run), os.X_OK), command)

    def test_readme_report_nobody_reads(self):
        """The README's commands whose report nobody reads end as it says on the sample
        board: those it lists ends with 9, one it says "ends with N" with N."""
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            paragraph = entry(f.read(), r"^\*\*A report nobody reads\*\*", r"^$")
        listed = re.match(r"[^(]*\(([^)]*)\)", paragraph).group(1)
        claims = {c: 9 for c in re.findall(r"`(qvlscan[^`]*)`", listed)}
        claims.update({c: int(n) for c, n in
                       re.findall(r"`(qvlscan[^`]*)` on the sample board ends with (\d+)", paragraph)})
        self.assertTrue(claims, paragraph)
        b = Board()
        self.addCleanup(b.close)
        for command, code in claims.items():
            with self.subTest(command=command):
                r = subprocess.run(["bash", "-c", command + '; exit "${PIPESTATUS[0]}"'], cwd=b.node,
                                   env=b.env(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   text=True)
                self.assertEqual(r.returncode, code, r.stderr)


class Package(unittest.TestCase):
    @unittest.skipUnless(shutil.which("dpkg-deb") and shutil.which("cpack"), "no dpkg-deb/cpack")
    def test_deb_contents_and_install(self):
        with tempfile.TemporaryDirectory(prefix="qvl-deb-") as out:
            r = subprocess.run(["cpack", "-G", "DEB", "--config",
                                os.path.join(BUILD, "CPackConfig.cmake"), "-B", out],
                               capture_output=True, text=True, cwd=out)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                  text=True).stdout.strip()
            version = subprocess.run([program("qvlscan"), "--version"], capture_output=True,
                                     text=True).stdout.split()[1]
            debs = glob.glob(os.path.join(out, "*.deb"))
            self.assertEqual([os.path.basename(d) for d in debs],
                             ["qvl_%s_%s.deb" % (version, arch)])
            deb = debs[0]
            listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                                     check=True).stdout
            files = {l.split()[-1][len("./usr/"):] for l in listing.splitlines()
                     if not l.startswith("d")}
            self.assertEqual(files, expected_install_files())
            depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True,
                                     text=True, check=True).stdout
            for lib in ("libc6", "libstdc++6", "libncursesw6", "libtinfo6"):
                self.assertIn(lib, depends)
            self.install_and_remove(deb)

    def install_and_remove(self, deb):
        if os.geteuid() != 0:
            return  # the package was checked; installing it needs root
        if subprocess.run(["dpkg-query", "-W", "qvl"], capture_output=True).returncode == 0:
            return  # a qvl package the machine has is left alone
        # dpkg waits for no one: another apt run holding its lock is waited out a while.
        for _ in range(60):
            r = subprocess.run(["dpkg", "-i", deb], capture_output=True, text=True)
            if r.returncode == 0 or "lock" not in r.stderr:
                break
            time.sleep(1)
        try:
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            v = subprocess.run(["/usr/bin/qvldoor", "--version"], capture_output=True, text=True,
                               cwd="/", env={"PATH": "/usr/bin:/bin"})
            self.assertEqual(v.returncode, 0)
            self.assertTrue(v.stdout.startswith("qvldoor "))
            if shutil.which("man"):
                w = subprocess.run(["man", "-w", "qvldoor"], capture_output=True, text=True)
                self.assertEqual(w.stdout.strip(), "/usr/share/man/man1/qvldoor.1.gz")
                page = subprocess.run(["man", "qvldoor"], capture_output=True, text=True,
                                      env=dict(os.environ, MANPAGER="cat", PAGER="cat"))
                self.assertIn("sign-up door", page.stdout)
        finally:
            for _ in range(60):
                rm = subprocess.run(["dpkg", "-r", "qvl"], capture_output=True, text=True)
                if rm.returncode == 0 or "lock" not in rm.stderr:
                    break
                time.sleep(1)
            self.assertEqual(rm.returncode, 0, rm.stderr)
        self.assertFalse(os.path.exists("/usr/bin/qvldoor"))


class Examples(unittest.TestCase):
    def setUp(self):
        self.board = Board(remote=True)

    def tearDown(self):
        self.board.close()

    def signed_off(self, caller, proc, timeout=10):
        caller.hang_up_at_menu()
        proc.wait(timeout)
        return proc.returncode

    def expect_hang_up_record(self):
        self.assertEqual(self.board.records("qvldoor"),
                         ['node 1, caller "ALICE WALKER": the caller hung up; exit code 0'])

    def test_node_launcher(self):
        b = self.board
        caller_end, door_end = socket.socketpair()
        env = dict(base_env(), QVL_BOARD=b.root, QVL_SYSLOG="1", **b.syslog_env())
        proc = subprocess.Popen([example("qvl-node.sh"), b.node, "30"], env=env, stdin=door_end,
                                stdout=door_end, stderr=subprocess.PIPE, cwd="/")
        door_end.close()
        caller = TelnetCaller(caller_end)
        caller.wait(TELNET_OFFER)  # QVL_COM1 defaults to telnet:stdio
        self.assertEqual(self.signed_off(caller, proc), 0)
        self.assertIn(" Normal Termination ", proc.stderr.read().decode())
        proc.stderr.close()
        caller_end.close()
        self.expect_hang_up_record()
        for args, code in (([], 64), ([os.path.join(b.root, "NO-SUCH-NODE")], 6)):
            r = subprocess.run([example("qvl-node.sh")] + args, env=env, capture_output=True,
                               stdin=subprocess.DEVNULL)
            self.assertEqual(r.returncode, code, r.stderr)

    def test_systemd_socket_and_service(self):
        b = self.board
        sock = unit_settings(example("qvl-node@.socket"))["Socket"]
        self.assertEqual(sock["Accept"], ["yes"])
        self.assertEqual(sock["ListenStream"], ["%i"])
        service = unit_settings(example("qvl-node@.service"))["Service"]
        self.assertEqual(service["StandardInput"], ["socket"])
        self.assertEqual(service["StandardOutput"], ["socket"])
        env = dict(base_env(), **b.syslog_env())
        for line in service["Environment"]:
            for item in shlex.split(line):
                k, _, v = item.partition("=")
                env[k] = b.place(v)
        argv = shlex.split(b.place(service["ExecStart"][0]))
        argv[0] = example(os.path.basename(argv[0]))  # the launcher as installed
        port = free_port()
        activate = shutil.which("systemd-socket-activate")
        if activate:
            # systemd's own tool for the same thing: accept each connection, hand it over as
            # the standard streams (Accept=yes with StandardInput=socket).
            cmd = [activate, "--accept", "--inetd", "-l", "127.0.0.1:%d" % port]
            cmd += ["--setenv=%s=%s" % kv for kv in env.items()] + argv
            listener = subprocess.Popen(cmd, stderr=subprocess.DEVNULL, env=env)
            try:
                caller = TelnetCaller(connect(port))
                caller.wait(TELNET_OFFER)
                caller.hang_up_at_menu()
                caller.reader.join(10)  # the door hangs up: the connection ends
                self.assertFalse(caller.reader.is_alive())
                caller.sock.close()
            finally:
                listener.kill()
                listener.wait()
        else:
            # The same hand-over done here: the accepted socket as standard input and output.
            server = socket.create_server(("127.0.0.1", port))
            caller_sock = socket.create_connection(("127.0.0.1", port))
            conn, _ = server.accept()
            proc = subprocess.Popen(argv, env=env, stdin=conn, stdout=conn,
                                    stderr=subprocess.DEVNULL)
            conn.close()
            server.close()
            caller = TelnetCaller(caller_sock)
            caller.wait(TELNET_OFFER)
            self.assertEqual(self.signed_off(caller, proc), 0)
            caller_sock.close()
        records = []
        poll(lambda: records.extend(b.records("qvldoor")) or records, timeout=10.0)
        self.assertEqual(records, ['node 1, caller "ALICE WALKER": the caller hung up; exit code 0'])

    def test_inetd_line(self):
        b = self.board
        with open(example("inetd.conf")) as f:
            text = f.read()
        line = [l for l in text.splitlines() if l.strip() and not l.startswith("#")]
        self.assertEqual(len(line), 1)
        fields = b.place(line[0]).split()
        service, socktype, proto, wait, user, server = fields[:6]
        self.assertEqual((socktype, proto, wait), ("stream", "tcp", "nowait"))
        self.assertRegex(service, r"^[a-z][a-z0-9-]*$")  # a name from /etc/services
        self.assertRegex(text, r"#\s+%s\s+\d+/tcp" % service)
        argv = fields[6:]
        argv = [example("qvl-node.sh") if a.endswith("/qvl-node.sh") else a for a in argv]
        errlog = os.path.join(b.tmp.name, "qvl-node1.log")
        argv = [re.sub(r"^QVL_ERRLOG=.*", "QVL_ERRLOG=" + errlog, a) for a in argv]
        # inetd: the accepted connection is the program's standard input, output and error.
        server_sock = socket.create_server(("127.0.0.1", 0))
        caller_sock = socket.create_connection(server_sock.getsockname())
        conn, _ = server_sock.accept()
        env = dict(base_env(), **b.syslog_env())
        proc = subprocess.Popen(argv, executable=server, env=env, stdin=conn, stdout=conn,
                                stderr=conn)
        conn.close()
        server_sock.close()
        caller = TelnetCaller(caller_sock)
        caller.wait(TELNET_OFFER)
        self.assertEqual(self.signed_off(caller, proc), 0)
        caller_sock.close()
        self.assertNotIn(b"Normal Termination", caller.seen())  # the last lines went to the log
        with open(errlog) as f:
            self.assertIn(" Normal Termination ", f.read())
        self.expect_hang_up_record()

    def test_crontab_line(self):
        b = self.board
        with open(example("crontab")) as f:
            lines = [l for l in f if l.strip() and not l.startswith("#")]
        self.assertEqual(len(lines), 1)
        fields = lines[0].split(None, 5)
        minute, hour, day, month, weekday, command = fields
        self.assertTrue(minute.isdigit() and hour.isdigit())
        self.assertEqual((day, month, weekday), ("*", "*", "*"))
        report = os.path.join(b.tmp.name, "qvlscan.log")
        command = b.place(command).replace("/usr/bin/qvlscan", program("qvlscan"))
        command = command.replace("/var/log/qvlscan.log", report)
        # cron's environment: a few variables, no terminal, no input.
        env = {"HOME": b.tmp.name, "LOGNAME": "bbs", "SHELL": "/bin/sh", "PATH": "/usr/bin:/bin"}
        env.update(b.syslog_env())
        r = subprocess.run(["/bin/sh", "-c", command], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
        with open(report) as f:
            text = f.read()
        self.assertIn("Record# 1 UserName John Smith", text)
        self.assertNotIn("\x1b", text)  # plain lines, no screen codes
        self.assertEqual(len(b.records("qvlscan")), 1)

    @unittest.skipUnless(door_takes_drop_paths(), "the door has no -D/-N yet")
    def test_synchronet_socket_door(self):
        b = self.board
        with open(example("synchronet-door.txt")) as f:
            text = b.place(f.read())
        setting = dict(re.findall(r"^  (\S.*?\S)\s{2,}(\S.*)$", text, re.M))
        self.assertEqual(setting["I/O Method"], "Socket")
        self.assertEqual(setting["BBS Drop File Type"], "Mystic DOOR32.SYS")
        node_dir = os.path.join(b.root, "node2")
        os.mkdir(node_dir)
        caller_sock, door_sock = socket.socketpair()
        fd = door_sock.fileno()
        drop = os.path.join(node_dir, "DOOR32.SYS")
        # As Synchronet writes it: comm type 2 (telnet) and the inherited socket.
        with open(drop, "wb") as f:
            f.write(b"\r\n".join([b"2", str(fd).encode(), b"38400", b"Synchronet 3.19",
                                  b"5", b"Alice Walker", b"Alice", b"30", b"60", b"1", b"2"])
                    + b"\r\n")
        argv = shlex.split(setting["Command Line"].replace("%f", drop).replace("%#", "2"))
        argv[0] = program("qvldoor")
        env = b.env(QVL_CONSOLE="none")
        proc = subprocess.Popen(argv, cwd=setting["Start-up Directory"], env=env, pass_fds=(fd,),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        door_sock.close()
        caller = TelnetCaller(caller_sock)
        caller.wait(TELNET_OFFER)
        self.assertEqual(self.signed_off(caller, proc), 0, proc.stderr.read())
        caller_sock.close()

    @unittest.skipUnless(door_takes_drop_paths(), "the door has no -D/-N yet")
    def test_enigma_stdio_door(self):
        b = self.board
        with open(example("enigma-bbs-menu.hjson")) as f:
            text = b.place(f.read())
        self.assertRegex(text, r"\bio: stdio\b")
        self.assertRegex(text, r"\bdropFileType: DOOR\b")
        # The package writes COM1: into DOOR.SYS for every door; it has no commType setting.
        self.assertNotIn("commType", text)
        args = re.findall(r'"([^"]*)"', re.search(r"args: \[(.*?)\]", text).group(1))
        cwd = re.search(r"\bcwd: (\S+)", text).group(1)
        env = b.env()
        env.update(re.findall(r'(\w+): "([^"]*)"', re.search(r"env: \{(.*?)\}", text).group(1)))
        drop_dir = os.path.join(b.tmp.name, "drop", "node3")
        os.makedirs(drop_dir)
        drop = os.path.join(drop_dir, "DOOR.SYS")
        # The 52-line form as the package writes it: COM1:, the caller's name and city,
        # phones, security 30, 60 minutes, GR, 25 lines, user record 5.
        lines = ["COM1:", "57600", "8", "3", "57600", "Y", "Y", "Y", "Y", "Alice Walker",
                 "Springfield, IL", "217-555-0175", "217-555-0180", "NOPE", "30", "12", "01/01/24",
                 "3600", "60", "GR", "25", "N", "1", "1", "01/01/99", "5"] + ["0"] * 26
        with open(drop, "wb") as f:
            f.write("\r\n".join(lines).encode("cp437") + b"\r\n")
        argv = [program("qvldoor")] + [a.replace("{dropFilePath}", drop).replace("{node}", "3")
                                        for a in args]
        caller_end, door_end = socket.socketpair()
        proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=door_end, stdout=door_end,
                                stderr=subprocess.PIPE)
        door_end.close()
        caller = TelnetCaller(caller_end)
        self.assertEqual(self.signed_off(caller, proc), 0, proc.stderr.read())
        self.assertNotIn(TELNET_OFFER, caller.seen())  # raw bytes: no telnet on this line
        caller_end.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1)
