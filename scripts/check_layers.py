#!/usr/bin/env python3
"""Checks the layering of the sources: each folder includes only the folders below it, and
only host/ includes system headers (POSIX, ncurses). Prints every offending include and exits
1 when there is one.

  check_layers.py SOURCE_DIR    check the tree
  check_layers.py --self-test   check the checker on a small tree of good and bad includes
"""
import os
import re
import sys
import tempfile

# Folder -> the folders its files may include (a folder always may include itself). host/fake
# and sample/ serve the tests, tools and benchmarks; the programs' folders never include them.
ALLOWED = {
    "host": ["host"],
    "host/fake": ["host/fake", "host"],
    "common": ["common", "host"],
    "sample": ["sample", "common", "host"],
    "doorkit": ["doorkit", "common", "host"],
    "door": ["door", "doorkit", "common", "host"],
    "editor": ["editor", "common", "host"],
    "analyzer": ["analyzer", "common", "host"],
    "watch": ["watch", "common", "host"],
    "tools": ["tools", "door", "doorkit", "editor", "analyzer", "sample", "common", "host/fake",
              "host"],
}
# Folders whose files may include system headers.
SYSTEM_ALLOWED = {"host", "host/fake"}
PROJECT_TOP = {"host", "common", "sample", "doorkit", "door", "editor", "analyzer", "watch", "tools",
               "tests", "bench", "fuzz"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path):
    """The layer a project path (relative, '/'-separated) belongs to, or None."""
    for layer in sorted(ALLOWED, key=len, reverse=True):
        if path.startswith(layer + "/"):
            return layer
    return None


def is_standard_header(name):
    # C++ library headers (<vector>, <cstdio>) and the compiler's SIMD intrinsics.
    return ("." not in name and "/" not in name) or re.fullmatch(r"[a-z0-9]*intrin\.h", name)


def check_file(root, rel):
    layer = folder_of(rel)
    problems = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            where = f"{rel}:{number}"
            if kind == '"' and name.split("/")[0] in PROJECT_TOP:
                target = folder_of(name) or name.split("/")[0]
                if target not in ALLOWED[layer]:
                    problems.append(f"{where}: includes {name}; {layer}/ may include "
                                    + ", ".join(d + "/" for d in ALLOWED[layer]))
            elif kind == "<" and layer not in SYSTEM_ALLOWED and not is_standard_header(name):
                problems.append(f"{where}: includes the system header <{name}>; only host/ may")
    return problems


def check_tree(root):
    problems = []
    for top in sorted(ALLOWED):
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            rel = f"{top}/{name}"
            if name.endswith((".h", ".cpp")) and folder_of(rel) == top:
                problems += check_file(root, rel)
    return problems


def self_test():
    files = {
        "host/a.cpp": '#include <unistd.h>\n#include "host/b.h"\n',
        "host/b.h": '#include "common/c.h"\n',  # upward
        "host/fake/f.cpp": '#include <poll.h>\n#include "host/b.h"\n',
        "common/c.h": '#include <vector>\n#include <emmintrin.h>\n#include "host/b.h"\n',
        "common/d.cpp": '#include <sys/stat.h>\n',  # system header
        "common/e.cpp": '#include "host/fake/f.h"\n',  # a test double in production
        "doorkit/k.cpp": '#include "common/c.h"\n#include "door/x.h"\n',  # upward
        "editor/e.cpp": '#include "analyzer/r.h"\n',  # sideways
        "analyzer/r.h": '  #  include "common/c.h"\n',
        "tools/t.cpp": '#include "sample/s.h"\n#include "tests/support/x.h"\n',
    }
    want = ["host/b.h:1", "common/d.cpp:1", "common/e.cpp:1", "doorkit/k.cpp:2", "editor/e.cpp:1",
            "tools/t.cpp:2"]
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        got = sorted(p.split(": ")[0] for p in check_tree(root))
    if got != sorted(want):
        print("self-test failed: found", got, "wanted", sorted(want))
        return 1
    print("self-test passed")
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip())
        return 2
    problems = check_tree(argv[1])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
