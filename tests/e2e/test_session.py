"""The session in a real terminal (tmux): the saved state continues a view
exactly where it was left, and Alt-H shows the help file beside the program."""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402
from tui import press, settle  # noqa: E402

tui.require_tmux()


def text_file(path, lines=300):
    with open(path, "w") as f:
        for i in range(lines):
            f.write(f"line {i:03d} of the state test\n")




def test_saved_state_continues_on_the_same_screen(args):
    zarn = os.path.join(args.binary_dir, "zarn")
    work = tempfile.mkdtemp(prefix="zarn-e2e-state-")
    try:
        text_file(os.path.join(work, "f.txt"))
        with tui.Tui(f"{zarn} f.txt", cwd=work) as t:
            t.wait_for("line 000")
            settle(t)
            press(t, "PgDn", "Enter")  # a page on, then the Hex view
            assert "PutBlk" in t.text()
            press(t, "PgDn", "Down", "Down", "Right", "+", "*", "Down", "*")
            before = settle(t)
            assert "\u2666-------" in before, before  # the bookmark mark of slot 1
            t.send("C-F10")
            t.wait_for(" Filename for savestate ")
            assert "ZARN.SAV" in t.text()
            t.send("Enter")
            t.wait_gone(" Filename for savestate ")
            assert settle(t) == before
            press(t, "F10")
            assert t.wait_exit() == 0
        saved = os.path.join(work, "ZARN.SAV")
        with open(saved, "rb") as f:
            data = f.read()
        assert len(data) == 1014, len(data)
        assert data[:16] == b"ZarnSave" + bytes(6) + b"\x05\x02"
        assert sum(data[16:]) % 256 == 0

        with tui.Tui(f"{zarn}", cwd=work) as t:
            t.wait_for("PutBlk")
            after = settle(t)
            assert after == before, f"before:\n{before}\nafter:\n{after}"
            t.send("F10")
            assert t.wait_exit() == 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_help_comes_from_the_file_beside_the_program(args):
    work = tempfile.mkdtemp(prefix="zarn-e2e-help-")
    try:
        text_file(os.path.join(work, "f.txt"), 5)
        zarn = os.path.join(args.binary_dir, "zarn")
        with tui.Tui(f"{zarn} f.txt", cwd=work) as t:
            t.wait_for("line 000")
            settle(t)
            t.send("M-h")
            t.wait_for("TEXT VIEW")
            assert " Help " in t.text()
            settle(t)
            t.send("Escape")
            t.wait_gone("TEXT VIEW")
            press(t, "F10")
            assert t.wait_exit() == 0
        # A program without a help file beside it says so.
        lonely = os.path.join(work, "bin")
        os.mkdir(lonely)
        shutil.copy(zarn, os.path.join(lonely, "zarn"))
        with tui.Tui(f"{lonely}/zarn f.txt", cwd=work) as t:
            t.wait_for("line 000")
            settle(t)
            t.send("M-h")
            t.wait_for("Helpfile is not available")
            settle(t)
            press(t, "Escape", "F10")
            assert t.wait_exit() == 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    tui.run_tests([test_saved_state_continues_on_the_same_screen,
                   test_help_comes_from_the_file_beside_the_program])
