"""Keys through a real terminal (tmux) into the terminal layer, as the
program's key codes; and the terminal handed back intact afterwards.

Drives zarn_keytest, which logs one line per key event: kind, code (4 hex
digits), shift state (0002 Shift, 0004 Ctrl, 0008 Alt)."""

import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402

tui.require_tmux()


def F(n):
    return 0xFF3B + n - 1


def key(code, shift=0):
    return f"Key {code & 0xFFFF:04X} {shift:04X}"


SHIFT, CTRL, ALT = 0x0002, 0x0004, 0x0008


class KeyTest:
    """zarn_keytest in tmux, with its event log."""

    def __init__(self, args, term=None, rows=12, cols=60, before="echo BEFORE-MARKER"):
        self.dir = tempfile.mkdtemp(prefix="zarn-keys-")
        self.log = os.path.join(self.dir, "keys.log")
        binary = os.path.join(args.binary_dir, "zarn_keytest")
        if not os.path.exists(binary):
            raise RuntimeError(f"{binary} is missing")
        self.stty_before = os.path.join(self.dir, "stty.before")
        self.stty_after = os.path.join(self.dir, "stty.after")
        cmd = (f"stty -g > {self.stty_before}; {before}; {binary} {self.log}; s=$?; "
               f"stty -g > {self.stty_after}; (exit $s)")
        self.t = tui.Tui(cmd, cwd=self.dir, rows=rows, cols=cols, term=term)
        self.t.wait_for("qq quits")
        self.wait_lines(0)

    def header(self):
        with open(self.log) as f:
            return f.readline().split()

    def pid(self):
        h = self.header()
        return int(h[h.index("pid") + 1])

    def events(self):
        try:
            with open(self.log) as f:
                return [ln.rstrip("\n") for ln in f if ln.strip() and not ln.startswith("#")]
        except FileNotFoundError:
            return []

    def wait_lines(self, n, timeout=5.0):
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(self.log) and self.header() and len(self.events()) >= n:
                return self.events()
            time.sleep(0.01)
        raise TimeoutError(f"expected {n} events, log has {self.events()}; screen:\n{self.t.text()}")

    def check(self, send, expected):
        """Send (a callable) and check the new log lines."""
        start = len(self.events())
        send()
        got = self.wait_lines(start + len(expected))[start:]
        time.sleep(0.02)
        got = self.events()[start:]
        if got != expected:
            raise AssertionError(f"expected {expected}, got {got}")

    def quit(self):
        self.t.send("q", "q")
        status = self.t.wait_exit()
        if status != 0:
            raise AssertionError(f"exit status {status}")

    def close(self):
        self.t.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# tmux key names and what the program must get.
TMUX_KEYS = (
    [(f"F{n}", [key(F(n))]) for n in range(1, 11)]
    + [("S-F7", [key(0xFF5A, SHIFT)])]
    + [(f"C-F{n}", [key(0xFF5E + n - 1, CTRL)]) for n in range(1, 11)]
    + [(f"M-{n}", [key(0xFF78 + n - 1, ALT)]) for n in range(1, 9)]
    + [
        ("M-0", [key(0xFF81, ALT)]),
        ("M--", [key(0xFF82, ALT)]),
        ("M-h", [key(0xFF23, ALT)]),
        ("M-p", [key(0xFF19, ALT)]),
        ("C-Enter", [key(0x0A, CTRL)]),
        ("Enter", [key(0x0D)]),
        ("KPEnter", [key(0x0D)]),
        ("Escape", [key(0x1B)]),
        ("Up", [key(0xFF48)]),
        ("Down", [key(0xFF50)]),
        ("Left", [key(0xFF4B)]),
        ("Right", [key(0xFF4D)]),
        ("Home", [key(0xFF47)]),
        ("End", [key(0xFF4F)]),
        ("PPage", [key(0xFF49)]),
        ("NPage", [key(0xFF51)]),
        ("IC", [key(0xFF52)]),
        ("DC", [key(0xFF53)]),
        ("C-Home", [key(0xFF77, CTRL)]),
        ("C-End", [key(0xFF75, CTRL)]),
        ("C-PPage", [key(0xFF84, CTRL)]),
        ("C-NPage", [key(0xFF76, CTRL)]),
        ("C-Left", [key(0xFF73, CTRL)]),
        ("C-Right", [key(0xFF74, CTRL)]),
        ("BSpace", [key(0x08)]),
        ("Tab", [key(0x09)]),
        ("BTab", [key(0xFF0F, SHIFT)]),
        ("a", [key(0x61)]),
        ("C-c", ["Break 0000 0004"]),
        ("F12", ["Shift 0000 0004"]),
    ]
)

# Raw bytes (what tmux cannot produce itself) and what the program must get.
RAW_KEYS = [
    (b"\x1b[57442u", ["Shift 0000 0004"]),        # kitty: left Ctrl pressed
    (b"\x1b[57442;5:3u", ["Shift 0000 0000"]),    # and released
    (b"\x1b[27;5;13~", [key(0x0A, CTRL)]),       # xterm modifyOtherKeys Ctrl-Enter
    (b"\x1b[13;5u", [key(0x0A, CTRL)]),          # CSI u Ctrl-Enter
    (b"\x1b[1;5P", [key(0xFF5E, CTRL)]),
    (b"\x1b[99;5u", ["Break 0000 0004"]),
    (b"\x1b[?62;c", []),                          # a stray terminal reply vanishes
    (b"\xa9", [key(0xA9)]),                       # a raw code page byte
]

# urxvt's own forms (TERM=rxvt-unicode).
URXVT_KEYS = [
    (b"\x1b[11~", [key(F(1))]),
    (b"\x1b[14~", [key(F(4))]),
    (b"\x1b[11^", [key(0xFF5E, CTRL)]),
    (b"\x1b[21^", [key(0xFF67, CTRL)]),
    (b"\x1b[23~", [key(0xFF54, SHIFT)]),
    (b"\x1b[24~", [key(0xFF55, SHIFT)]),
    (b"\x1b[31~", [key(0xFF5A, SHIFT)]),
    (b"\x1b[34~", [key(0xFF5D, SHIFT)]),
    (b"\x1b\x1b[11~", [key(0xFF68, ALT)]),
    (b"\x1b[7~", [key(0xFF47)]),
    (b"\x1b[8~", [key(0xFF4F)]),
    (b"\x1b[7^", [key(0xFF77, CTRL)]),
    (b"\x1b[8^", [key(0xFF75, CTRL)]),
    (b"\x1b[5^", [key(0xFF84, CTRL)]),
    (b"\x1b[6^", [key(0xFF76, CTRL)]),
    (b"\x1bOd", [key(0xFF73, CTRL)]),
    (b"\x1bOc", [key(0xFF74, CTRL)]),
]


def test_tmux_keys(args):
    with KeyTest(args) as k:
        assert k.header()[k.header().index("utf8") + 1] == "1", k.header()
        for name, expected in TMUX_KEYS:
            k.check(lambda: k.t.send(name), expected)
        k.check(lambda: k.t.send_text("й"), [key(0xA9)])
        k.check(lambda: k.t.send_text("Ёя"), [key(0xF0), key(0xEF)])
        for data, expected in RAW_KEYS:
            k.check(lambda: k.t.send_raw(data), expected)
        # The screen shows the events, code page 437 frame and colours intact.
        screen = k.t.wait_for("Key 00EF 0000")
        assert "╔" in screen and "╗" in screen, screen
        assert k.t.attr_at(0, 2) == 0x70 and k.t.attr_at(1, 5) == 0x1B
        k.quit()


def test_urxvt_forms(args):
    with KeyTest(args, term="rxvt-unicode") as k:
        for data, expected in URXVT_KEYS:
            k.check(lambda: k.t.send_raw(data), expected)
        k.quit()


def test_terminal_restored_after_exit(args):
    with KeyTest(args) as k:
        k.check(lambda: k.t.send("F5"), [key(F(5))])
        k.quit()
        screen = k.t.wait_for("BEFORE-MARKER")
        assert "qq quits" not in screen and "Key" not in screen, screen
        with open(k.stty_before) as a, open(k.stty_after) as b:
            assert a.read() == b.read(), "tty modes differ after exit"
        assert k.t.cursor()[2], "cursor left hidden"


def test_sigterm_ends_quietly(args):
    with KeyTest(args) as k:
        os.kill(k.pid(), signal.SIGTERM)
        assert k.t.wait_exit() == 0
        assert k.events()[-1] == "Term 000F 0000", k.events()  # carrying the signal
        screen = k.t.wait_for("BEFORE-MARKER")
        assert "qq quits" not in screen, screen
        with open(k.stty_before) as a, open(k.stty_after) as b:
            assert a.read() == b.read()


def test_sigint_is_break(args):
    with KeyTest(args) as k:
        k.check(lambda: os.kill(k.pid(), signal.SIGINT), ["Break 0000 0004"])
        k.quit()


def test_resize_repaints(args):
    with KeyTest(args, rows=12, cols=60) as k:
        k.check(lambda: k.t.send("F3"), [key(F(3))])
        k.t.resize(20, 100)
        k.t.wait_for(lambda t: t.line(2).startswith("Key FF3D 0000") and t.line(1).endswith("╗"))
        k.t.resize(8, 40)
        k.t.wait_for(lambda t: t.line(2).startswith("Key FF3D 0000")
                     and t.line(1) == "╔" + "═" * 39 and t.line(0).startswith(" zarn keytest"))
        k.t.resize(12, 60)
        k.t.wait_for(lambda t: t.line(1) == "╔" + "═" * 58 + "╗" and t.line(2) == "Key FF3D 0000")
        # Keys still work after all that.
        k.check(lambda: k.t.send("F4"), [key(F(4))])
        k.quit()


def test_ctrl_z_suspends_and_fg_resumes(args):
    d = tempfile.mkdtemp(prefix="zarn-keys-")
    log = os.path.join(d, "keys.log")
    binary = os.path.join(args.binary_dir, "zarn_keytest")
    with tui.Tui("exec sh -i", cwd=d, rows=12, cols=60, env={"PS1": "$ ", "ENV": ""}) as t:
        t.wait_for("$")
        t.send_text(f"{binary} {log}")
        t.send("Enter")
        t.wait_for("qq quits")
        t.send("F6")
        t.wait_for("Key FF40 0000")
        t.send("C-z")
        screen = t.wait_for("Stopped")
        assert "qq quits" not in screen, screen
        t.send_text("fg")
        t.send("Enter")
        t.wait_for(lambda t: "qq quits" in t.text() and "Key FF40 0000" in t.text())
        t.send("F7")
        t.wait_for("Key FF41 0000")
        t.send("q", "q")
        t.wait_gone("qq quits")
        t.send_text("echo EXIT=$?")
        t.send("Enter")
        t.wait_for("EXIT=0")
        with open(log) as f:
            events = [ln.strip() for ln in f if not ln.startswith("#")]
        assert events[:2] == ["Key FF40 0000", "Key FF41 0000"], events


def test_ascii_without_utf8_locale(args):
    with KeyTest(args, before="export LANG=C; echo BEFORE-MARKER") as k:
        h = k.header()
        assert h[h.index("utf8") + 1] == "0", h
        k.t.wait_for(lambda t: t.line(1) == "+" + "=" * 58 + "+")
        k.check(lambda: k.t.send("F2"), [key(F(2))])
        k.quit()


def test_refuses_without_a_terminal(args):
    binary = os.path.join(args.binary_dir, "zarn_keytest")
    r = subprocess.run([binary], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                       start_new_session=True, timeout=20)
    assert r.returncode == 1, r
    assert "terminal" in r.stderr, r.stderr


if __name__ == "__main__":
    tui.run_tests([
        test_tmux_keys,
        test_urxvt_forms,
        test_terminal_restored_after_exit,
        test_sigterm_ends_quietly,
        test_sigint_is_break,
        test_resize_repaints,
        test_ctrl_z_suspends_and_fg_resumes,
        test_ascii_without_utf8_locale,
        test_refuses_without_a_terminal,
    ])
