"""Keys that arrive together: a burst of keys in one write (a paste, a slow
link that batches keystrokes) and pastes far longer than the key queue. The
views act on every key of a burst; editors and inputs never lose a key; a
key after a long paste is acted on."""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402
from tui import press, settle  # noqa: E402

tui.require_tmux()

DOWN = b"\x1b[B"
RIGHT = b"\x1b[C"


class Session:
    """The program on one file in tmux, in the Hex view."""

    def __init__(self, args, data, rows=25):
        self.dir = tempfile.mkdtemp(prefix="zarn-e2e-input-")
        self.path = os.path.join(self.dir, "f.bin")
        with open(self.path, "wb") as f:
            f.write(data)
        self.t = tui.Tui(f"{os.path.join(args.binary_dir, 'zarn')} f.bin", cwd=self.dir, rows=rows)
        self.t.wait_for("Zarn 5.03")
        settle(self.t)
        press(self.t, "Enter")
        self.t.wait_for("00000000:")

    def bytes(self):
        with open(self.path, "rb") as f:
            return f.read()

    def quit(self):
        press(self.t, "F10")
        assert self.t.wait_exit() == 0

    def close(self):
        self.t.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def offset_shown(t):
    """The offset in the status field of the title row."""
    return t.line(0)[29:37]


def test_a_burst_moves_the_view_for_every_key(args):
    with Session(args, bytes(0x400)) as s:
        s.t.send_raw(DOWN * 5)
        s.t.wait_for(lambda t: offset_shown(t) == "00000050")
        settle(s.t)
        assert offset_shown(s.t) == "00000050", s.t.line(0)
        s.quit()


def test_a_burst_in_the_editor_changes_the_byte_it_leads_to(args):
    with Session(args, bytes(0x100)) as s:
        press(s.t, "F3")
        s.t.wait_for("<Editor>")
        s.t.send_raw(DOWN * 3 + RIGHT * 2 + b"AB")
        s.t.wait_for(lambda t: "AB" in t.line(4))
        press(s.t, "F9")
        s.quit()
        want = bytearray(0x100)
        want[0x31] = 0xAB
        assert s.bytes() == bytes(want), s.bytes()[:0x40].hex()


def test_a_long_paste_reaches_the_editor_whole(args):
    # 74 rows of 16 bytes: the editor holds 1184 bytes.
    pasted = bytes(0x21 + (i * 7) % 94 for i in range(1000))
    with Session(args, bytes(2000), rows=76) as s:
        press(s.t, "F3", "Tab")
        s.t.wait_for("<Editor>")
        s.t.paste(pasted)
        s.t.wait_for(lambda t: offset_shown(t) == f"{1000:08X}", timeout=20)
        press(s.t, "F9")
        s.quit()
        assert s.bytes() == pasted + bytes(1000)


def test_a_key_after_a_huge_paste_is_acted_on(args):
    with Session(args, bytes(0x100)) as s:
        s.t.paste(b"x" * 50000 + b"\x1bOP")  # F1 as the paste's last key
        s.t.wait_for("Filename:", timeout=30)
        press(s.t, "Escape")
        s.quit()


if __name__ == "__main__":
    tui.run_tests([
        test_a_burst_moves_the_view_for_every_key,
        test_a_burst_in_the_editor_changes_the_byte_it_leads_to,
        test_a_long_paste_reaches_the_editor_whole,
        test_a_key_after_a_huge_paste_is_acted_on,
    ])
