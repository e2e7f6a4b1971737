"""The built program in a real terminal (tmux): the screen it draws, the
views, editing a file on disk, and the terminal handed back on exit."""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402

tui.require_tmux()


class Files:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="zarn-e2e-")

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def zarn(args, *names, rows=25, cols=80, before="echo BEFORE-MARKER"):
    binary = os.path.join(args.binary_dir, "zarn")
    quoted = " ".join(f"'{n}'" for n in names)
    return tui.Tui(f"{before}; {binary} {quoted}", rows=rows, cols=cols)


def test_title_banner_and_key_bar(args):
    fs = Files()
    try:
        f = fs.write("hello.txt", b"Hello, world\nsecond line\n")
        with zarn(args, f) as t:
            t.wait_for("Zarn 5.03")
            top = t.line(0)
            assert "hello.txt" in top, top
            assert "\u2551 Zarn 5.03 by ZDT." in top, top          # 0xBA is a double vertical line
            assert top[0] in "\u2593\u2591", top                     # the position bar
            bottom = t.line(24)
            assert bottom.startswith("\u25931Info") or bottom[1:6] == "1Info", bottom
            assert "10Quit" in bottom, bottom
            assert "Hello, world" in t.line(1), t.line(1)
            # Colours: the title row is black on light grey (0x70).
            assert t.attr_at(0, 30) == 0x70, hex(t.attr_at(0, 30))
            t.send("F10")
            assert t.wait_exit() == 0
    finally:
        fs.close()


def test_information_screen_and_view_cycle(args):
    fs = Files()
    try:
        f = fs.write("data.bin", bytes(range(256)) * 4)
        with zarn(args, f) as t:
            t.wait_for("Zarn 5.03")
            t.send("F1")
            t.wait_for("Filename:")
            assert "Linux:" in t.text()
            assert "Length:   1024/00000400" in t.text(), t.text()
            t.send("Escape")
            t.wait_gone("Filename:")
            t.send("Enter")
            t.wait_for("00000000:  00 01 02 03-")
            t.send("Enter")
            t.wait_for(lambda t: " 16 " in t.line(0) and "add" in t.text())
            t.send("Enter")
            t.wait_for(lambda t: "00000000:" not in t.line(1))
            t.send("Escape")
            assert t.wait_exit() == 0
    finally:
        fs.close()


def test_quitting_restores_the_terminal(args):
    fs = Files()
    try:
        f = fs.write("x.bin", b"abc")
        for key in ("F10", "Escape"):
            with zarn(args, f) as t:
                t.wait_for("Zarn 5.03")
                t.send(key)
                assert t.wait_exit() == 0
                t.wait_for("BEFORE-MARKER")
                assert "Zarn" not in t.text(), t.text()
                assert t.cursor()[2], "cursor hidden after exit"
    finally:
        fs.close()


def test_missing_file_is_created_with_c(args):
    fs = Files()
    try:
        path = os.path.join(fs.dir, "new.bin")
        with zarn(args, path) as t:
            t.wait_for("File not found")
            assert "Press 'C' for create" in t.text()
            t.send("c")
            t.wait_for(lambda t: "new.bin" in t.line(0) and "File not found" not in t.text())
            t.send("F10")
            assert t.wait_exit() == 0
        assert os.path.exists(path)
        with zarn(args, os.path.join(fs.dir, "other.bin")) as t:
            t.wait_for("File not found")
            t.send("x")
            assert t.wait_exit() == 1  # nothing viewed: a failure a script can see
        assert not os.path.exists(os.path.join(fs.dir, "other.bin"))
    finally:
        fs.close()


def test_too_small_a_terminal(args):
    fs = Files()
    try:
        f = fs.write("x.bin", b"abc")
        with zarn(args, f, rows=20, cols=80) as t:
            assert t.wait_exit() == 1
            t.wait_for("Unsupported videomode")
    finally:
        fs.close()


def test_a_terminal_made_too_small_shows_a_notice_until_it_is_large_again(args):
    fs = Files()
    try:
        f = fs.write("x.bin", bytes(range(256)) * 4)
        with zarn(args, f) as t:
            t.wait_for("Zarn 5.03")
            tui.settle(t)
            tui.press(t, "Enter", "Down")
            t.wait_for(lambda t: "00000010" in t.line(0))
            before = tui.settle(t)
            t.resize(18, 60)
            screen = t.wait_for("at least 80 x 21")
            assert "60 x 18" in screen and "larger" in screen, screen
            assert "Info" not in screen, screen
            t.send("Down")  # typed blind: not acted on
            tui.settle(t)
            t.resize(25, 79)
            t.wait_for("79 x 25")
            t.resize(25, 80)
            t.wait_for("1Info")
            assert tui.settle(t) == before
            tui.press(t, "Down")
            t.wait_for(lambda t: "00000020" in t.line(0))  # and the program goes on
            t.send("F10")
            assert t.wait_exit() == 0
    finally:
        fs.close()


def test_edit_a_byte_and_update(args):
    fs = Files()
    try:
        f = fs.write("patch.bin", b"\x00" * 64)
        with zarn(args, f) as t:
            t.wait_for("Zarn 5.03")
            t.send("Enter")
            t.wait_for("00000000:  00 00")
            # Keys typed before the key bar is drawn again are discarded, so
            # each key waits for the screen of the one before.
            t.send("Right")
            t.wait_for(" 00000001 ")
            t.send("F3")
            t.wait_for("<Editor>")
            t.send_text("c3")
            t.wait_for("00000000:  00 C3")
            t.send("F9")
            t.wait_gone("<Editor>")
            t.send("F10")
            assert t.wait_exit() == 0
        assert fs.read("patch.bin") == b"\x00\xc3" + b"\x00" * 62
    finally:
        fs.close()


def test_code_view_labels_jump_back_and_mode(args):
    fs = Files()
    try:
        code = b"\xe8\x03\x00" + b"\x90" * 3 + b"\x66\xb8\x01\x00\x00\x00" + b"\xc3"
        f = fs.write("code.com", code)
        with zarn(args, f) as t:
            t.wait_for("Zarn 5.03")
            t.send("Enter")
            t.wait_for("00000000:  E8")
            t.send("Enter")
            t.wait_for("---------- (1)")
            assert "call   00000006" in t.line(1), t.line(1)
            t.send("1")
            t.wait_for(lambda t: t.line(1).startswith("\u2593 00000006:") or "00000006: 66B8" in t.line(1))
            assert "mov    eax,000000001" in t.line(1), t.line(1)
            t.send("0")
            t.wait_for(lambda t: "00000000: E80300" in t.line(1))
            t.send("C-F1")
            t.wait_for(lambda t: " 32 " in t.line(0))
            t.wait_for("mov    ax,00001")
            t.send("F10")
            assert t.wait_exit() == 0
    finally:
        fs.close()


def test_resizing_the_terminal_lays_the_view_out_again(args):
    fs = Files()
    try:
        f = fs.write("data.bin", bytes(range(256)) * 64)
        with zarn(args, f) as t:
            t.wait_for("Zarn 5.03")
            t.send("Enter")
            t.wait_for("00000000:  00 01 02 03-")
            t.resize(40, 100)
            t.wait_for(lambda t: "10Quit" in t.line(39) and "00000250:" in t.line(38))
            t.resize(25, 80)
            t.wait_for(lambda t: "10Quit" in t.line(24) and "00000160:" in t.line(23))
            assert "00000170:" not in t.text()
            t.send("F10")
            assert t.wait_exit() == 0
    finally:
        fs.close()


if __name__ == "__main__":
    tui.run_tests([
        test_title_banner_and_key_bar,
        test_information_screen_and_view_cycle,
        test_quitting_restores_the_terminal,
        test_missing_file_is_created_with_c,
        test_too_small_a_terminal,
        test_a_terminal_made_too_small_shows_a_notice_until_it_is_large_again,
        test_edit_a_byte_and_update,
        test_code_view_labels_jump_back_and_mode,
        test_resizing_the_terminal_lays_the_view_out_again,
    ])
