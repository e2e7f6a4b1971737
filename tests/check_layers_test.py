#!/usr/bin/env python3
"""tests/check-layers on small trees: a clean one passes; an include that looks
up, a cycle and a folder outside the map each fail and are named."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers")


def run(files):
    with tempfile.TemporaryDirectory() as src:
        for path, text in files.items():
            os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(src, path), "w") as f:
                f.write(text)
        r = subprocess.run([sys.executable, SCRIPT, src], capture_output=True, text=True)
        return r.returncode, r.stdout


def main():
    failures = []
    checks = []

    def expect(what, ok):
        checks.append(what)
        if not ok:
            failures.append(what)

    code, out = run({"console/a.h": '#include "platform/p.h"\n#include <vector>\n',
                     "platform/p.h": '#include "util/u.h"\n', "util/u.h": "",
                     "platform/terminal/t.cpp": '#include "platform/p.h"\n#include "missing.h"\n'})
    expect("a tree that looks down passes: " + out, code == 0)

    code, out = run({"console/a.h": '#include "program/b.h"\n',
                     "program/b.h": '#include "console/a.h"\n'})
    expect("an include that looks up fails: " + out,
           code == 1 and "console/a.h:1: console includes program/b.h" in out)
    expect("a cycle is named: " + out, "cycle: console -> program -> console" in out)

    code, out = run({"gadgets/g.cpp": '#include "util/u.h"\n', "util/u.h": ""})
    expect("a folder outside the map fails: " + out, code == 1 and "gadgets/g.cpp: folder not in the map" in out)

    # Same-folder includes written without the folder resolve beside the file.
    code, out = run({"util/u.h": '#include "v.h"\n', "util/v.h": ""})
    expect("an include beside the file passes: " + out, code == 0)

    for f in failures:
        print("FAILED:", f)
    print(f"{len(checks) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
