#!/usr/bin/env python3
"""scripts/package as a sysop runs it: what it builds must be everything its package
installs. The script runs for real with `cmake --build` and `cpack` stood in for (they
record what they were asked and build nothing); the build tree it configured tells, through
CMake's file API, which targets those builds reach and which targets the install rules take.

usage: package_script_e2e.py BUILD_DIR [unittest names...]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# A cmake that configures for real (with a file-API query in the tree) and records every
# --build instead of building; a cpack that only records.
CMAKE_SHIM = """#!/bin/sh
if [ "$1" = --build ]; then echo "$@" >> "$QVL_SHIM_LOG"; exit 0; fi
for a in "$@"; do
  case "$prev" in -B) mkdir -p "$a/.cmake/api/v1/query" && : > "$a/.cmake/api/v1/query/codemodel-v2";; esac
  prev=$a
done
exec "$QVL_REAL_CMAKE" "$@"
"""
CPACK_SHIM = """#!/bin/sh
echo cpack "$@" >> "$QVL_SHIM_LOG"
"""


def read_codemodel(tree):
    reply = os.path.join(tree, ".cmake", "api", "v1", "reply")
    index = [f for f in os.listdir(reply) if f.startswith("index-")][0]
    with open(os.path.join(reply, index)) as f:
        model = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, model)) as f:
        config = json.load(f)["configurations"][0]
    targets = {}
    for t in config["targets"]:
        with open(os.path.join(reply, t["jsonFile"])) as f:
            targets[t["id"]] = json.load(f)
    return targets


class PackageScript(unittest.TestCase):
    @unittest.skipUnless(shutil.which("cmake") and shutil.which("dpkg-query"), "no cmake/dpkg")
    def test_builds_everything_the_package_installs(self):
        with tempfile.TemporaryDirectory(prefix="qvl-pkgscript-") as tmp:
            shims = os.path.join(tmp, "bin")
            os.mkdir(shims)
            for name, text in (("cmake", CMAKE_SHIM), ("cpack", CPACK_SHIM)):
                with open(os.path.join(shims, name), "w") as f:
                    f.write(text)
                os.chmod(os.path.join(shims, name), 0o755)
            log = os.path.join(tmp, "calls")
            tree = os.path.join(tmp, "tree")
            env = dict(os.environ, PATH=shims + ":" + os.environ["PATH"], QVL_SHIM_LOG=log,
                       QVL_REAL_CMAKE=shutil.which("cmake"), QVL_PKG_BUILD=tree)
            r = subprocess.run(["bash", "scripts/package"], cwd=SOURCE, env=env,
                               capture_output=True, text=True, timeout=120)
            with open(log) as f:
                calls = f.read().split("\n")
            builds = [c.split() for c in calls if c.startswith("--build")]
            self.assertEqual(len(builds), 1, r.stdout + r.stderr)
            self.assertTrue(any(c.startswith("cpack") for c in calls), r.stderr)
            build = builds[0]
            asked = build[build.index("--target") + 1:]
            asked = asked[:asked.index("--")] if "--" in asked else asked

            targets = read_codemodel(tree)
            by_name = {t["name"]: i for i, t in targets.items()}
            reached, todo = set(), [by_name[n] for n in asked]
            while todo:
                i = todo.pop()
                if i not in reached:
                    reached.add(i)
                    todo += [d["id"] for d in targets[i].get("dependencies", [])]
            installed = {t["name"] for t in targets.values() if "install" in t}
            self.assertIn("qvlwatch", installed)
            built = {targets[i]["name"] for i in reached}
            self.assertIn("qvl_man", built)  # the pages the install takes
            missing = installed - built
            self.assertEqual(missing, set(), "scripts/package builds %s" % " ".join(asked))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
