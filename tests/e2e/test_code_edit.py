"""CodeEdit in a real terminal (tmux): the Code view, F3, the assembler over
an instruction, Update, and the file on disk afterwards."""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402
from tui import press, settle  # noqa: E402

tui.require_tmux()

# 16-bit code: mov ax,04C00 / mov ax,bx / int 21 / retn, then nops.
CODE = bytes([0xB8, 0x00, 0x4C, 0x8B, 0xC3, 0xCD, 0x21, 0xC3]) + bytes([0x90]) * 56




def test_assemble_nop_over_an_instruction_and_update(args):
    zarn = os.path.join(args.binary_dir, "zarn")
    work = tempfile.mkdtemp(prefix="zarn-e2e-codeedit-")
    try:
        path = os.path.join(work, "c.bin")
        with open(path, "wb") as f:
            f.write(CODE)
        with tui.Tui(f"{zarn} c.bin", cwd=work) as t:
            settle(t)
            press(t, "Enter")  # Text -> Hex
            t.wait_for("PutBlk")
            press(t, "Enter")  # Hex -> Code
            t.wait_for("mov    ax,04C00")
            press(t, "Down", "F3")
            t.wait_for("<Editor>")
            assert "Update" in t.text() and "Trunc" in t.text()
            press(t, "F2")
            screen = t.wait_for(" Assembler386 ")
            assert "mov    ax,bx" in screen, screen
            t.send_text("nop")
            settle(t)
            t.send("Enter")
            # 90 over the mov's first byte; the assembler opens again on what
            # follows it now (C3: retn).
            screen = t.wait_for(lambda t: "retn" in t.text() and " Assembler386 " in t.text())
            assert "00000003: 90" in screen, screen
            press(t, "Escape")
            t.wait_gone(" Assembler386 ")
            press(t, "F9")
            t.wait_gone("<Editor>")
            press(t, "F10")
            assert t.wait_exit() == 0
        with open(path, "rb") as f:
            data = f.read()
        assert data == CODE[:3] + b"\x90" + CODE[4:], data.hex()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    tui.run_tests([test_assemble_nop_over_an_instruction_and_update])
