"""The DOS executable header window in a real terminal (tmux): F8 shows the
fields of a small executable, F3 edits one and Enter writes it to the file;
F4 then jumps to the start of the load image."""

import os
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402
from tui import press, settle  # noqa: E402

tui.require_tmux()




def executable(paragraphs, length):
    """An "MZ" header (SS:SP 0030:0200, CS:IP 0001:0010) padded with 0x90."""
    fields = [0x0100, 0x0002, 0x0000, paragraphs, 0x0010, 0xFFFF, 0x0030, 0x0200, 0xBEEF,
              0x0010, 0x0001, 0x001C, 0x0000]
    header = b"MZ" + struct.pack("<13H", *fields)
    return header + b"\x90" * (length - len(header))


def window_line(t, label):
    for line in t.lines():
        if label in line:
            return line
    raise AssertionError(f"{label!r} not on screen:\n{t.text()}")


def test_header_window_edit_and_image(args):
    zarn = os.path.join(args.binary_dir, "zarn")
    work = tempfile.mkdtemp(prefix="zarn-e2e-header-")
    try:
        path = os.path.join(work, "prog.exe")
        with open(path, "wb") as f:
            f.write(executable(0x20, 0x400))
        with tui.Tui(f"{zarn} prog.exe", cwd=work) as t:
            t.wait_for("prog.exe")
            settle(t)
            press(t, "Enter")  # the Hex view
            assert "Header" in t.text()
            t.send("F8")
            t.wait_for("Paragraphs in header")
            settle(t)
            assert "Signature                4D5A" in window_line(t, "Signature")
            assert "SS:SP               0030:0200" in window_line(t, "SS:SP")
            assert "CS:IP               0001:0010" in window_line(t, "CS:IP")
            assert ">Entry point         00000220" in window_line(t, ">Entry point")
            assert "Relocation table address 001C" in window_line(t, "Relocation table")
            assert "Image" in t.lines()[-1]

            press(t, "F3", "Tab", "Tab", "Tab", "Tab")
            for digit in "0040":
                press(t, digit)
            assert "Paragraphs in header     0040" in window_line(t, "Paragraphs in header")
            press(t, "Enter")
            t.wait_gone("Paragraphs in header")
            # The Hex view shows the written bytes at once.
            assert "4D 5A 00 01-02 00 00 00-40 00" in settle(t), t.text()

            press(t, "F8")
            assert "Paragraphs in header     0040" in window_line(t, "Paragraphs in header")
            press(t, "F4")  # Image: 0x40 paragraphs = offset 0x400, clamped to 0x3FF
            assert "Paragraphs in header" not in t.text()
            assert "000003F0" in t.text(), t.text()
            press(t, "F10")
            assert t.wait_exit() == 0
        with open(path, "rb") as f:
            data = f.read()
        assert data == executable(0x40, 0x400), data[:28].hex()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    tui.run_tests([test_header_window_edit_and_image])
