"""An ELF system binary in a real terminal (tmux): F8 shows its ELF header,
Entry lands in the Code view on the entry point, and with addresses on
(Alt-A) Goto takes a virtual address."""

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


def entry_point(path):
    """The entry address as readelf gives it, or None without readelf."""
    try:
        out = subprocess.run(["readelf", "-h", path], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    m = re.search(r"Entry point address:\s+0x([0-9a-fA-F]+)", out)
    return int(m.group(1), 16) if m else None


def test_elf_header_entry_and_goto_by_address(args):
    source = "/usr/bin/ls"
    if not os.path.exists(source):
        tui.skip("no /usr/bin/ls")
    entry = entry_point(source)
    if entry is None:
        tui.skip("no readelf")
    zarn = os.path.join(args.binary_dir, "zarn")
    work = tempfile.mkdtemp(prefix="zarn-e2e-elf-")
    try:
        shutil.copy(source, os.path.join(work, "ls"))
        with tui.Tui(f"{zarn} ls", cwd=work) as t:
            t.wait_for("ls")
            settle(t)
            press(t, "Enter")  # the Hex view
            t.send("F8")
            t.wait_for("ELF header")
            screen = settle(t)
            assert "Class            ELF64, little-endian" in screen, screen
            assert "Machine          x86-64 (003E)" in screen, screen
            assert f"Entry point      {entry:016X}" in screen, screen

            press(t, "F5")  # Entry: the Code view, the entry point on top
            t.wait_gone("ELF header")
            screen = settle(t)
            assert " 64 " in t.lines()[0], t.lines()[0]  # x86-64 images are shown as 64-bit code
            first = t.lines()[1]
            # File offset of the entry: ls keeps its code where offsets
            # and addresses differ by a whole number of pages or not at all.
            assert re.search(r"\b[0-9A-F]{8}:", first), first

            press(t, "M-a")  # addresses on
            screen = settle(t)
            assert f"{entry & 0xFFFFFFFF:08X}:" in t.lines()[1], screen
            assert f"@{entry & 0xFFFFFFFF:08X}" in t.lines()[0], t.lines()[0]

            press(t, "C-Home")
            press(t, "F5")
            t.send_text(f"{entry + 4:X}")
            press(t, "Enter")
            screen = settle(t)
            assert f"@{(entry + 4) & 0xFFFFFFFF:08X}" in t.lines()[0], screen
            press(t, "F10")
            assert t.wait_exit() == 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    tui.run_tests([test_elf_header_entry_and_goto_by_address])
