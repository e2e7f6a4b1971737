"""Patching 64-bit code in a real terminal: a small C program compiled by
gcc decides by a conditional jump what it prints; in the Code view (64-bit
mode) CodeEdit's assembler turns that jump into a jmp to the same target,
and the program, run again, always takes the branch."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402
from tui import press, settle  # noqa: E402

tui.require_tmux()

SOURCE = r"""
#include <stdio.h>
int main(int argc, char **argv) {
  (void)argv;
  if (argc == 1) {
    puts("no arguments");
    return 3;
  }
  puts("arguments");
  return 0;
}
"""


def run(path, *args):
    r = subprocess.run([path, *args], capture_output=True, text=True, timeout=20)
    return r.stdout.strip(), r.returncode


def text_section(path):
    """(VMA, file offset) of .text."""
    out = subprocess.run(["objdump", "-h", path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        f = line.split()
        if len(f) >= 6 and f[1] == ".text":
            return int(f[3], 16), int(f[5], 16)
    raise AssertionError("no .text in " + path)


def conditional_jump(path):
    """(address, target) of the first je/jne in main."""
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-M", "intel", path],
                         capture_output=True, text=True, check=True).stdout
    main = out[out.index("<main>:"):]
    main = main[:main.find("\n\n")]
    for line in main.splitlines():
        m = re.match(r"\s*([0-9a-f]+):\s+(je|jne)\s+([0-9a-f]+)", line)
        if m:
            return int(m.group(1), 16), int(m.group(3), 16)
    raise AssertionError("no je/jne in main:\n" + main)


def test_patching_a_conditional_jump_changes_what_the_program_does(args):
    zarn = os.path.join(args.binary_dir, "zarn")
    work = tempfile.mkdtemp(prefix="zarn-e2e-patch64-")
    try:
        src = os.path.join(work, "p.c")
        prog = os.path.join(work, "p")
        with open(src, "w") as f:
            f.write(SOURCE)
        subprocess.run(["gcc", "-O1", "-o", prog, src], check=True)
        before = run(prog), run(prog, "x")
        assert before == (("no arguments", 3), ("arguments", 0)), before

        vma, fileoff = text_section(prog)
        address, target = conditional_jump(prog)
        offset = address - vma + fileoff
        target_offset = target - vma + fileoff
        with open(prog, "rb") as f:
            original = f.read()

        with tui.Tui(f"{zarn} p", cwd=work) as t:
            settle(t)
            press(t, "Enter")  # Text -> Hex
            t.wait_for("PutBlk")
            press(t, "Enter")  # Hex -> Code: an x86-64 executable shows as 64-bit code
            screen = settle(t)
            if " 64" not in screen.splitlines()[0]:
                press(t, "M-F1")
            press(t, "F5")
            t.send_text(f"{offset:X}")
            settle(t)
            press(t, "Enter")
            screen = t.wait_for(f"{offset:08X}:")
            press(t, "F3")
            t.wait_for("<Editor>")
            press(t, "F2")
            screen = t.wait_for(" Assembler386 ")
            assert f"{target_offset:08X}" in screen, screen
            t.send_text(f"jmp {target_offset:08X}")
            settle(t)
            t.send("Enter")
            t.wait_for(lambda t: f"jmp    {target_offset:08X}" in t.text())
            press(t, "Escape")
            t.wait_gone(" Assembler386 ")
            press(t, "F9")
            t.wait_gone("<Editor>")
            press(t, "F10")
            assert t.wait_exit() == 0

        with open(prog, "rb") as f:
            patched = f.read()
        # One short jump, same length as the jump it replaces.
        changed = [i for i in range(len(original)) if original[i] != patched[i]]
        assert changed == [offset], (changed, offset)
        assert patched[offset] == 0xEB and original[offset] in (0x74, 0x75), patched[offset:offset + 2].hex()
        after = run(prog), run(prog, "x")
        # The branch is always taken now: both runs do what one of them did.
        assert after[0] == after[1] and after[0] in before, (before, after)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    tui.run_tests([test_patching_a_conditional_jump_changes_what_the_program_does])
