"""A function's name on a row of its own in the Code view, in a real
terminal (tmux): /usr/bin/ls exports a few functions of its own; Goto to one
shows "<name>:" above its first instruction, and Up and Down pass over the
name row to the instructions around it."""

import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402
from tui import press, settle  # noqa: E402

tui.require_tmux()

LS = "/usr/bin/ls"


def file_offset(elf, address):
    """The file offset of a virtual address, through the section headers."""
    shoff = struct.unpack_from("<Q", elf, 0x28)[0]
    entsize, count = struct.unpack_from("<HH", elf, 0x3A)
    for i in range(count):
        h = shoff + i * entsize
        kind = struct.unpack_from("<I", elf, h + 4)[0]
        addr, off, size = struct.unpack_from("<QQQ", elf, h + 0x10)
        if kind == 1 and addr <= address < addr + size:
            return off + address - addr
    return None


def exported_function(path):
    """(name, file offset) of a function the binary defines in its dynamic
    symbols, or None (no nm, or none there)."""
    try:
        out = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True,
                             check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    with open(path, "rb") as f:
        elf = f.read()
    for line in sorted(out.splitlines()):
        fields = line.split()
        if len(fields) == 3 and fields[1] == "T" and "@" not in fields[2]:
            offset = file_offset(elf, int(fields[0], 16))
            if offset:
                return fields[2], offset
    return None


def test_name_row_above_a_function(args):
    if not os.path.exists(LS):
        tui.skip(f"{LS} missing")
    found = exported_function(LS)
    if found is None:
        tui.skip("no nm, or no function of its own in ls's dynamic symbols")
    name, offset = found
    here = f"{offset:08X}:"
    binary = os.path.join(args.binary_dir, "zarn")
    home = os.path.join(os.path.dirname(os.path.abspath(__file__)), "no-such-config")
    with tui.Tui(f"{binary} '{LS}'", rows=30, cols=100, env={"XDG_CONFIG_HOME": home}) as t:
        t.wait_for("Zarn 5.03")
        press(t, "Enter")
        t.send("Enter")
        t.wait_for(lambda t: " 64 " in t.line(0))
        t.send("F5")
        t.send_text(f"{offset:X}")
        t.send("Enter")
        t.wait_for(lambda t: here in t.line(2))
        assert t.line(1)[2:].rstrip() == f"<{name}>:", t.line(1)
        # Up: the instruction before the function comes onto the top row,
        # the name between them.
        press(t, "Up")
        assert t.line(2)[2:].rstrip() == f"<{name}>:", t.lines()[:4]
        assert here in t.line(3), t.lines()[:4]
        before = t.line(1)
        cursor = t.attr_at(1, 12)
        # Down goes past the name to the function's first instruction and
        # Up comes back: the screen stays.
        press(t, "Down")
        assert t.attr_at(3, 12) == cursor and t.attr_at(1, 12) != cursor, t.lines()[:4]
        press(t, "Up")
        assert t.line(1) == before and here in t.line(3), t.lines()[:4]
        t.send("F10")
        assert t.wait_exit() == 0


if __name__ == "__main__":
    tui.run_tests([test_name_row_above_a_function])
