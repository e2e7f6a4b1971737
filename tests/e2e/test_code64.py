"""The Code view in 64-bit mode on /usr/bin/ls in a real terminal (tmux):
the program opens in 64-bit code, a call through a RIP-relative operand
at the entry point is followed by its label and left again with the
jump-back key, Goto moves to a typed offset, and Alt-F1 leaves the mode."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402

tui.require_tmux()

LS = "/usr/bin/ls"


def entry_offset(path):
    """The file offset of the ELF entry point, through the section headers."""
    with open(path, "rb") as f:
        elf = f.read()
    entry = struct.unpack_from("<Q", elf, 0x18)[0]
    shoff = struct.unpack_from("<Q", elf, 0x28)[0]
    entsize, count = struct.unpack_from("<HH", elf, 0x3A)
    for i in range(count):
        h = shoff + i * entsize
        kind = struct.unpack_from("<I", elf, h + 4)[0]
        addr, off, size = struct.unpack_from("<QQQ", elf, h + 0x10)
        if kind == 1 and addr <= entry < addr + size:
            return off + entry - addr
    raise AssertionError("no section holds the entry point")


def test_ls_in_64_bit_code(args):
    if not os.path.exists(LS):
        tui.skip(f"{LS} missing")
    start = entry_offset(LS)
    binary = os.path.join(args.binary_dir, "zarn")
    home = os.path.join(os.path.dirname(os.path.abspath(__file__)), "no-such-config")
    with tui.Tui(f"{binary} '{LS}'", rows=30, cols=100, env={"XDG_CONFIG_HOME": home}) as t:
        t.wait_for("Zarn 5.03")
        t.send("Enter")
        t.wait_for("00000000:  7F 45 4C 46")
        t.send("Enter")
        t.wait_for(lambda t: " 64 " in t.line(0))
        t.send("F5")
        t.send_text(f"{start:X}")
        t.send("Enter")
        here = f"{start:08X}:"
        t.wait_for(lambda t: here in t.line(1))
        assert "xor    ebp,ebp" in t.line(1) or "endbr64" in t.line(1), t.line(1)
        # The entry code calls the C library's start through a GOT slot: a
        # RIP-relative call with a label.
        t.wait_for(lambda t: any("call   q,[rip]" in l and "---------- (" in l for l in t.lines()))
        line = next(l for l in t.lines() if "call   q,[rip]" in l)
        label = line[line.index("---------- (") + 12]
        target = line[line.index("  ;") + 3:line.index("  ;") + 11]
        t.send(label)
        t.wait_for(lambda t: f"{target}:" in t.line(1))
        t.send("0")
        t.wait_for(lambda t: here in t.line(1))
        # Goto a typed offset.
        t.send("F5")
        t.send_text("1000")
        t.send("Enter")
        t.wait_for(lambda t: "00001000:" in t.line(1))
        t.send("M-F1")
        t.wait_for(lambda t: " 16 " in t.line(0))
        t.send("F10")
        assert t.wait_exit() == 0


if __name__ == "__main__":
    tui.run_tests([test_ls_in_64_bit_code])
