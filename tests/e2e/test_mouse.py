"""The mouse in a real terminal: xterm's SGR mouse reports typed into the
program's pane as raw bytes, and the pane's mouse modes while the program
runs, after it ends and while it is suspended."""

import os
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402

tui.require_tmux()


def press(row, col, button=0):
    """An SGR report of a press at the cell (row, col), counted from 0."""
    return f"\x1b[<{button};{col + 1};{row + 1}M".encode()


def click(row, col):
    return press(row, col) + f"\x1b[<0;{col + 1};{row + 1}m".encode()


def mouse_modes(t):
    """tmux's record of what the program asked for: standard (button)
    reports and the SGR form."""
    return t.tmux("display-message", "-p", "-t", "main",
                  "#{mouse_standard_flag} #{mouse_sgr_flag}").strip()


class Dir:
    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="zarn-mouse-")

    def write(self, name, data):
        path = os.path.join(self.path, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)


def test_clicks_wheel_and_key_bar(args):
    d = Dir()
    try:
        f = d.write("data.bin", bytes(range(256)) * 4)
        binary = os.path.join(args.binary_dir, "zarn")
        with tui.Tui(f"echo BEFORE-MARKER; {binary} '{f}'") as t:
            t.wait_for("Zarn 5.03")
            t.wait_for(lambda t: mouse_modes(t) == "1 1")
            t.send("Enter")
            t.wait_for(lambda t: t.line(1)[2:11] == "00000000:")
            # A click on the second digit of byte 4 of row 3 (offset 0x24).
            t.send_raw(click(3, 13 + 3 * 4 + 1))
            t.wait_for(lambda t: t.attr_at(3, 13 + 3 * 4) == 0x71)
            assert t.attr_at(1, 13) != 0x71
            # The character column of row 2 (offset 0x1A).
            t.send_raw(click(2, 62 + 10))
            t.wait_for(lambda t: t.attr_at(2, 62 + 10) == 0x71 and t.attr_at(3, 13 + 12) != 0x71)
            # One wheel notch down scrolls three rows (the cursor byte 0x1A
            # goes along to 0x3A so as to stay on the screen); up scrolls
            # them back.
            t.send_raw(press(10, 40, 65))
            t.wait_for(lambda t: t.line(1)[2:11] == "00000030:")
            t.send_raw(press(10, 40, 64))
            t.wait_for(lambda t: t.line(1)[2:11] == "00000000:" and t.attr_at(4, 62 + 10) == 0x71)
            # A report cut off and a malformed one leave no stray keys: the
            # next key still works and no text shows up.
            t.send_raw(b"\x1b[<0;5")
            t.send_raw(b"\x1b[<0;5;5;5M\x1b[<0;0;0M")
            t.send("Right")
            t.wait_for(lambda t: t.attr_at(4, 62 + 11) == 0x71)
            assert "<" not in t.line(1) + t.line(24), t.text()
            # A click on the key bar's "Quit" label (F10) ends the program.
            bar = t.line(24)
            col = bar.index("Quit")
            t.send_raw(click(24, col + 1))
            assert t.wait_exit() == 0
            t.wait_for("BEFORE-MARKER")
            # The terminal is left without mouse reporting.
            assert mouse_modes(t) == "0 0", mouse_modes(t)
    finally:
        d.close()


def test_suspend_turns_the_mouse_off_and_resume_on(args):
    d = Dir()
    try:
        f = d.write("t.txt", b"".join(b"line %d\n" % i for i in range(100)))
        binary = os.path.join(args.binary_dir, "zarn")
        with tui.Tui("exec sh -i", cwd=d.path, rows=25, cols=80, env={"PS1": "$ ", "ENV": ""}) as t:
            t.wait_for("$")
            t.send_text(f"{binary} {f}")
            t.send("Enter")
            t.wait_for("Zarn 5.03")
            t.wait_for(lambda t: mouse_modes(t) == "1 1")
            t.send("C-z")
            t.wait_for("Stopped")
            assert mouse_modes(t) == "0 0", mouse_modes(t)
            t.send_text("fg")
            t.send("Enter")
            t.wait_for("Zarn 5.03")
            t.wait_for(lambda t: mouse_modes(t) == "1 1")
            t.send_raw(press(5, 40, 65))
            t.wait_for(lambda t: t.line(1).startswith("line 3", 1))
            t.send("F10")
            t.wait_gone("Zarn 5.03")
            assert mouse_modes(t) == "0 0", mouse_modes(t)
    finally:
        d.close()


def test_an_ending_signal_turns_the_mouse_off(args):
    d = Dir()
    try:
        f = d.write("t.txt", b"text\n")
        binary = os.path.join(args.binary_dir, "zarn")
        with tui.Tui(f"{binary} {f}") as t:
            t.wait_for("Zarn 5.03")
            t.wait_for(lambda t: mouse_modes(t) == "1 1")
            os.kill(t.program_pid(), signal.SIGTERM)
            assert t.wait_exit() == 128 + signal.SIGTERM
            assert mouse_modes(t) == "0 0", mouse_modes(t)
    finally:
        d.close()


def test_mouse_off_in_the_configuration(args):
    d = Dir()
    try:
        f = d.write("t.txt", b"".join(b"line %d\n" % i for i in range(100)))
        ini = d.write("zarn.INI", b"[ZarnIni 5.03]\nMouse = OFF\n")
        binary = os.path.join(args.binary_dir, "zarn")
        env = {"XDG_CONFIG_HOME": d.path}
        os.makedirs(os.path.join(d.path, "zarn"))
        shutil.move(ini, os.path.join(d.path, "zarn", "zarn.INI"))
        with tui.Tui(f"{binary} {f}", env=env) as t:
            t.wait_for("Zarn 5.03")
            t.send("F1")  # the information screen names the configuration file read
            t.wait_for("zarn.INI")
            t.send("Escape")
            # A key sent within the Esc wait would make Esc its Alt prefix.
            t.wait_gone("zarn.INI")
            assert mouse_modes(t) == "0 0", mouse_modes(t)
            t.send("F10")
            assert t.wait_exit() == 0
    finally:
        d.close()


if __name__ == "__main__":
    tui.run_tests([
        test_clicks_wheel_and_key_bar,
        test_suspend_turns_the_mouse_off_and_resume_on,
        test_an_ending_signal_turns_the_mouse_off,
        test_mouse_off_in_the_configuration,
    ])
