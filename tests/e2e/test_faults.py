"""The built program meeting faults in a real terminal (tmux): killed by a
signal in the middle of an edit, its terminal closed under it, a file-size
limit, bad command lines and environments. Each time the terminal is handed
back as it was, the viewed file has its bytes and mode as before, nothing the
user did not save reaches it, and the exit status tells a script what
happened: 0 after a quit, 1 after a fatal error, 2 after a usage error, and
death by the signal that ended the program."""

import os
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402
from tui import press, settle  # noqa: E402

tui.require_tmux()

ORIGINAL = bytes(range(256)) * 16


class Run:
    """One program run in tmux over a fresh directory: the tty modes are
    saved by the shell before and after it, with a marker line before."""

    def __init__(self, args, zarn_args, rows=25, cols=80, files=None, redirect="", prefix="true"):
        self.dir = tempfile.mkdtemp(prefix="zarn-e2e-faults-")
        self.path = os.path.join(self.dir, "f.bin")
        for name, data in (files or {"f.bin": ORIGINAL}).items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        self.before = os.path.join(self.dir, "stty.before")
        self.after = os.path.join(self.dir, "stty.after")
        binary = os.path.join(args.binary_dir, "zarn")
        words = " ".join(shlex.quote(a) for a in zarn_args)
        command = (f"stty -g > {self.before}; echo BEFORE-MARKER; ({prefix}; exec {binary} {words} {redirect}); "
                   f"s=$?; stty -g > {self.after}; (exit $s)")
        self.t = tui.Tui(command, cwd=self.dir, rows=rows, cols=cols)

    def zarn_pid(self):
        return self.t.program_pid()

    def terminal_as_before(self):
        with open(self.before) as a, open(self.after) as b:
            assert a.read() == b.read(), "tty modes differ after the program"
        screen = self.t.wait_for("BEFORE-MARKER")
        assert "Zarn 5.03" not in screen, screen
        assert self.t.cursor()[2], "cursor left hidden"

    def close(self):
        self.t.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()




def start_unsaved_edit(r):
    """A read-only file in HexEdit with bytes typed and not written."""
    r.t.wait_for("Zarn 5.03")
    settle(r.t)
    press(r.t, "Enter", "F3")
    r.t.wait_for("<Editor>")
    press(r.t, "Tab")
    r.t.send_text("XYZ")
    r.t.wait_for(lambda t: "XYZ" in t.line(1))
    assert stat.S_IMODE(os.stat(r.path).st_mode) & 0o200, "the editor did not make the file writable"


def file_as_before(path):
    with open(path, "rb") as f:
        assert f.read() == ORIGINAL, "the file's bytes changed"
    mode = stat.S_IMODE(os.stat(path).st_mode)
    assert mode == 0o444, oct(mode)


def test_signals_during_an_edit(args):
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM):
        with Run(args, ["f.bin"], prefix="ulimit -c 0") as r:
            os.chmod(r.path, 0o444)
            start_unsaved_edit(r)
            os.kill(r.zarn_pid(), sig)
            assert r.t.wait_exit() == 128 + sig, sig  # died by that signal
            r.terminal_as_before()
            file_as_before(r.path)


def test_a_slow_print_command_does_not_hold_the_program(args):
    # A print command that takes its time: Esc stops the wait, and a signal
    # during the wait ends the program at once.
    bin_dir = tempfile.mkdtemp(prefix="zarn-e2e-lpr-")
    try:
        lpr = os.path.join(bin_dir, "lpr")
        with open(lpr, "w") as f:
            f.write("#!/bin/sh\ncat > /dev/null\nexec sleep 30\n")
        os.chmod(lpr, 0o755)
        prefix = f"export PATH={shlex.quote(bin_dir)}:$PATH"
        with Run(args, ["f.bin"], prefix=prefix) as r:
            r.t.wait_for("Zarn 5.03")
            settle(r.t)
            press(r.t, "M-p")
            r.t.wait_for(" Filename for save screen ")
            press(r.t, "Enter", "Escape")
            r.t.wait_gone(" Filename for save screen ")
            press(r.t, "Enter")
            r.t.wait_for("00000000:")  # the program answers keys again
            press(r.t, "M-p", "Enter")
            started = time.time()
            os.kill(r.zarn_pid(), signal.SIGTERM)
            assert r.t.wait_exit() == 128 + signal.SIGTERM
            assert time.time() - started < 5
            r.terminal_as_before()
    finally:
        shutil.rmtree(bin_dir, ignore_errors=True)


def test_a_file_size_limit_fails_the_write_and_keeps_the_session(args):
    # 1024 bytes may be written (two 512-byte blocks); the signal for a write
    # past the limit has its default action, which would end the program.
    with Run(args, ["f.bin"], files={"f.bin": bytes(1024)}, prefix="ulimit -f 2") as r:
        path = r.path
        r.t.wait_for("Zarn 5.03")
        settle(r.t)
        press(r.t, "Enter", "F5")
        r.t.send_text("3F0")
        press(r.t, "Enter", "F3", "Tab")
        r.t.wait_for("<Editor>")
        press(r.t, *["Right"] * 16)
        r.t.send_text("Z")
        r.t.wait_for(lambda t: "00000401" in t.line(0))
        press(r.t, "F9")
        r.t.wait_for("Write error")
        press(r.t, "Escape")
        assert "<Editor>" in r.t.text(), r.t.text()
        assert r.t.exit_status() is None
        press(r.t, "Escape", "F10")
        assert r.t.wait_exit() == 0
        r.terminal_as_before()
        with open(path, "rb") as f:
            assert f.read() == bytes(1024)


def ended(pid):
    """True when the process is gone or a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(") ", 1)[-1].startswith("Z")
    except FileNotFoundError:
        return True


def test_terminal_closed_during_an_edit(args):
    with Run(args, ["f.bin"]) as r:
        os.chmod(r.path, 0o444)
        start_unsaved_edit(r)
        pid = r.zarn_pid()
        r.t.close()  # the terminal goes away: hang-up, then end of input
        end = time.time() + 10
        while time.time() < end and not ended(pid):
            time.sleep(0.05)
        assert ended(pid), "the program did not end when its terminal went away"
        file_as_before(r.path)


def test_bad_options(args):
    # Unknown options and a state-file option without a name: the usage text
    # and status 2, nothing drawn.
    for zarn_args in (["-x"], ["-FS"], ["--helpme", "f.bin"], ["f.bin", "-"], ["-FS="], ["-FS=", "f.bin"]):
        with Run(args, zarn_args) as r:
            assert r.t.wait_exit() == 2, zarn_args
            screen = r.t.wait_for("Available option")
            assert "-FS=<filesave>" in screen, screen
            r.terminal_as_before()
    # No file and no state file: the program says so and fails.
    with Run(args, ["-FS=none.sav"]) as r:
        r.t.wait_for("Can't open savefile")
        r.t.send("Escape")
        assert r.t.wait_exit() == 1
        r.terminal_as_before()


def test_odd_file_names(args):
    long_name = "n" * 250 + ".bin"
    odd = b"sp ace \xff\xfe name.bin"
    with Run(args, [long_name], files={long_name: b"long"}) as r:
        r.t.wait_for("nnnnnnnnnnnn\u25ba")  # 12 characters and the mark 0x10
        press(r.t, "F10")
        assert r.t.wait_exit() == 0
        r.terminal_as_before()
    # A name too long for the system: "Can't open file".
    with Run(args, ["x" * 5000]) as r:
        r.t.wait_for(lambda t: "Can't open file" in t.text() or "File not found" in t.text())
        r.t.send("Escape")
        assert r.t.wait_exit() == 1
        r.terminal_as_before()
        assert not any(n.startswith("xxx") for n in os.listdir(r.dir)), "a file was created"
    # Names in UTF-8: shown as such, and a name typed in a dialog names the
    # file the user typed.
    with Run(args, ["\u00e9.bin"], files={"\u00e9.bin": b"ABCDEFGH"}) as r:
        r.t.wait_for(lambda t: "\u00e9.bin" in t.line(0))
        settle(r.t)
        press(r.t, "Enter", "*", "Right", "*", "F2", "PPage")
        r.t.send_text("\u0431\u043b\u043e\u043a-n\u00e9.bin")  # блок-né.bin
        press(r.t, "Enter", "Enter", "F10")
        assert r.t.wait_exit() == 0
        with open(os.path.join(r.dir, "\u0431\u043b\u043e\u043a-n\u00e9.bin"), "rb") as f:
            assert f.read() == b"AB"
    # Spaces and bytes that are not UTF-8: shown, and the file is the one opened.
    d = tempfile.mkdtemp(prefix="zarn-e2e-odd-")
    try:
        path = os.path.join(os.fsencode(d), odd)
        with open(path, "wb") as f:
            f.write(b"odd name contents")
        binary = os.path.join(args.binary_dir, "zarn")
        # The name is made by the shell: the script itself stays UTF-8.
        with tui.Tui(f"{binary} \"$(printf 'sp ace \\377\\376 name.bin')\"", cwd=d) as t:
            t.wait_for("odd name contents")
            assert "sp ace" in t.line(0), t.line(0)
            press(t, "F10")
            assert t.wait_exit() == 0
    finally:
        shutil.rmtree(d, ignore_errors=True)


def test_terminal_types_and_sizes(args):
    # A dumb or missing TERM: the program still runs on the terminal it has.
    for setting in ("export TERM=dumb", "unset TERM"):
        with Run(args, ["f.bin"], prefix=setting) as r:
            r.t.wait_for("Zarn 5.03")
            settle(r.t)
            press(r.t, "Enter")
            r.t.wait_for("00000000:")
            press(r.t, "F10")
            assert r.t.wait_exit() == 0, setting
            r.terminal_as_before()
    with Run(args, ["f.bin"], rows=20) as r:
        assert r.t.wait_exit() == 1
        r.t.wait_for("Unsupported videomode")
        r.terminal_as_before()


def test_input_or_output_not_a_terminal(args):
    # Standard input from /dev/null, standard output to a file: the program
    # talks to the terminal itself and prints nothing into the file.
    with Run(args, ["f.bin"], redirect="< /dev/null > out.txt") as r:
        r.t.wait_for("Zarn 5.03")
        settle(r.t)
        press(r.t, "F10")
        assert r.t.wait_exit() == 0
        r.terminal_as_before()
        with open(os.path.join(r.dir, "out.txt"), "rb") as f:
            assert f.read() == b""
    # No terminal at all: a clear message, exit code 1.
    d = tempfile.mkdtemp(prefix="zarn-e2e-notty-")
    try:
        path = os.path.join(d, "f.bin")
        with open(path, "wb") as f:
            f.write(ORIGINAL)
        r = subprocess.run([os.path.join(args.binary_dir, "zarn"), path], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, start_new_session=True, timeout=20)
        assert r.returncode == 1, r
        assert "needs a terminal" in r.stdout, r
        with open(path, "rb") as f:
            assert f.read() == ORIGINAL
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    tui.run_tests([
        test_signals_during_an_edit,
        test_a_file_size_limit_fails_the_write_and_keeps_the_session,
        test_a_slow_print_command_does_not_hold_the_program,
        test_terminal_closed_during_an_edit,
        test_bad_options,
        test_odd_file_names,
        test_terminal_types_and_sizes,
        test_input_or_output_not_a_terminal,
    ])
