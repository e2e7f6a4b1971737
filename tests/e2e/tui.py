"""A small tmux driver for the end-to-end tests.

Each Tui runs one command in a private tmux server (its own socket, killed on
close), in a UTF-8 pane of a fixed size, with escape-time 0 and extended keys
on (so Ctrl-Enter reaches the program as CSI 13;5u). The command starts only
after the pane has its final size, so the program sees that size at start-up.

    args = tui.parse_args()            # --binary-dir
    tui.require_tmux()                 # exit 0 with a "skipped" line without tmux
    with tui.Tui(f"{args.binary_dir}/zarn file.bin", cwd=tmp, rows=25, cols=80) as t:
        t.wait_for("Hex")
        t.send("F7")                   # tmux key names: F1 C-F7 M-h Enter C-Enter BSpace ...
        t.send_text("abc")             # literal text (UTF-8)
        t.send_raw(b"\\x1b[57442u")     # raw bytes
        t.paste("text")                # a paste: written all at once
        t.wait_for(lambda t: "found" in t.text(), timeout=5)
        print(t.text())                # the screen as text
        t.attr_at(0, 5)                # PC attribute byte of a cell (from the SGR colours)
        assert t.wait_exit() == 0      # the command's exit status

The command is a shell command line (run by sh). Its exit status is written
to a file by the wrapper, which then sleeps: the pane and its last screen stay
as the command left them until close().
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

__all__ = ["Tui", "parse_args", "require_tmux", "have_tmux", "skip", "Style", "run_tests", "settle", "press"]


def parse_args(argv=None):
    """Arguments of an end-to-end test: --binary-dir (the build directory)."""
    p = argparse.ArgumentParser()
    p.add_argument("--binary-dir", required=True, help="build directory with the built programs")
    p.add_argument("-k", dest="select", default=None, help="run only tests whose name contains this")
    args = p.parse_args(argv)
    args.binary_dir = os.path.abspath(args.binary_dir)
    return args


def have_tmux():
    return shutil.which("tmux") is not None


def skip(reason):
    """End the test run as skipped (exit code 0)."""
    print(f"skipped: {reason}")
    sys.stdout.flush()
    sys.exit(0)


def require_tmux():
    if not have_tmux():
        skip("tmux is not installed")


# PC colour order from ANSI colour order.
_ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


class Style:
    """Colours of one captured cell: fg/bg are ANSI colour numbers 0-15
    (8-15 bright) or None for the terminal's default; blink and bold flags."""

    __slots__ = ("fg", "bg", "bold", "blink", "reverse")

    def __init__(self, fg=None, bg=None, bold=False, blink=False, reverse=False):
        self.fg, self.bg, self.bold, self.blink, self.reverse = fg, bg, bold, blink, reverse

    def copy(self):
        return Style(self.fg, self.bg, self.bold, self.blink, self.reverse)

    def pc_attr(self):
        """The PC attribute byte (bits 0-2 fg in PC order, 3 bright, 4-6 bg,
        7 blink), or None when a colour is the terminal's default."""
        if self.fg is None or self.bg is None:
            return None
        fg = _ANSI_TO_PC[self.fg & 7] | (8 if self.fg >= 8 or self.bold else 0)
        bg = _ANSI_TO_PC[self.bg & 7]
        return fg | (bg << 4) | (0x80 if self.blink else 0)

    def __eq__(self, other):
        return isinstance(other, Style) and all(getattr(self, s) == getattr(other, s) for s in self.__slots__)

    def __repr__(self):
        return f"Style(fg={self.fg}, bg={self.bg}, bold={self.bold}, blink={self.blink})"


def _apply_sgr(style, params):
    codes = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            style.fg = style.bg = None
            style.bold = style.blink = style.reverse = False
        elif c == 1:
            style.bold = True
        elif c == 22:
            style.bold = False
        elif c in (5, 6):
            style.blink = True
        elif c == 25:
            style.blink = False
        elif c == 7:
            style.reverse = True
        elif c == 27:
            style.reverse = False
        elif 30 <= c <= 37:
            style.fg = c - 30
        elif c == 39:
            style.fg = None
        elif 40 <= c <= 47:
            style.bg = c - 40
        elif c == 49:
            style.bg = None
        elif 90 <= c <= 97:
            style.fg = c - 90 + 8
        elif 100 <= c <= 107:
            style.bg = c - 100 + 8
        elif c in (38, 48) and i + 1 < len(codes):
            if codes[i + 1] == 5 and i + 2 < len(codes):
                n = codes[i + 2]
                if c == 38:
                    style.fg = n
                else:
                    style.bg = n
                i += 2
            elif codes[i + 1] == 2:
                i += 4
        i += 1


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESC = re.compile(r"\x1b[\[\]][^a-zA-Z]*[a-zA-Z]")


class Tui:
    """One command running in its own tmux server."""

    def __init__(self, command, cwd=None, rows=25, cols=80, env=None, extended_keys=True, term=None):
        self.rows, self.cols = rows, cols
        self.dir = tempfile.mkdtemp(prefix="zarn-tui-")
        self.socket = f"zarn-{os.getpid()}-{uuid.uuid4().hex[:10]}"
        self.status_file = os.path.join(self.dir, "status")
        self._go = os.path.join(self.dir, "go")
        self._env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        self._env["LANG"] = "C.UTF-8"
        self._env.pop("LC_ALL", None)
        self._env.setdefault("TERM", "xterm-256color")
        self._server_started = False

        lines = ["set -u", f"cd {shlex.quote(os.path.abspath(cwd or os.getcwd()))}", "export LANG=C.UTF-8"]
        lines.append("unset LC_ALL")
        if term:
            lines.append(f"export TERM={shlex.quote(term)}")
        for k, v in (env or {}).items():
            lines.append(f"export {k}={shlex.quote(str(v))}")
        lines.append(f"while [ ! -e {shlex.quote(self._go)} ]; do sleep 0.01; done")
        lines.append(command)
        lines.append(f"echo $? > {shlex.quote(self.status_file)}.tmp")
        lines.append(f"mv {shlex.quote(self.status_file)}.tmp {shlex.quote(self.status_file)}")
        # Keep the pane alive: a dead pane's notice would scroll the screen.
        lines.append("exec sleep infinity")
        script = os.path.join(self.dir, "run.sh")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -s escape-time 0\n")
            f.write(f"set -s extended-keys {'always' if extended_keys else 'off'}\n")
            f.write("set -g remain-on-exit on\n")
            f.write("set -g status off\n")
            f.write("set -g history-limit 100\n")
        self._tmux_base = ["tmux", "-L", self.socket, "-f", conf, "-u"]
        try:
            self.tmux("new-session", "-d", "-s", "main", "-x", str(cols), "-y", str(rows), "sh " + shlex.quote(script))
            self._server_started = True
            self.tmux("resize-window", "-t", "main", "-x", str(cols), "-y", str(rows))
            self._wait_size(rows, cols)
            open(self._go, "w").close()
        except BaseException:
            self.close()
            raise

    # --- tmux ---------------------------------------------------------------
    def tmux(self, *args, check=True):
        r = subprocess.run(self._tmux_base + list(args), env=self._env, capture_output=True, text=True,
                           timeout=20)
        if check and r.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)} failed: {r.stderr.strip()}")
        return r.stdout

    def _wait_size(self, rows, cols, timeout=5.0):
        end = time.time() + timeout
        while time.time() < end:
            out = self.tmux("display-message", "-p", "-t", "main", "#{pane_height} #{pane_width}").split()
            if out == [str(rows), str(cols)]:
                return
            time.sleep(0.02)
        raise RuntimeError(f"pane did not reach {rows}x{cols}")

    def resize(self, rows, cols):
        """Resize the window (the program gets SIGWINCH)."""
        self.rows, self.cols = rows, cols
        self.tmux("resize-window", "-t", "main", "-x", str(cols), "-y", str(rows))
        self._wait_size(rows, cols)

    # --- input --------------------------------------------------------------
    def send(self, *keys):
        """Send tmux key names (F1, C-F7, M-h, Enter, C-Enter, BSpace, BTab, ...)."""
        if keys:
            self.tmux("send-keys", "-t", "main", *keys)

    def send_text(self, text):
        """Send literal text (UTF-8)."""
        self.tmux("send-keys", "-t", "main", "-l", text)

    def send_raw(self, data):
        """Send raw bytes to the program."""
        if isinstance(data, str):
            data = data.encode()
        if data:
            self.tmux("send-keys", "-t", "main", "-H", *[f"{b:02x}" for b in data])

    def paste(self, data):
        """Paste bytes as a terminal does: all of them written at once
        (through a tmux buffer, line feeds kept as they are)."""
        if isinstance(data, str):
            data = data.encode()
        path = os.path.join(self.dir, "paste")
        with open(path, "wb") as f:
            f.write(data)
        self.tmux("load-buffer", "-b", "zarn-paste", path)
        self.tmux("paste-buffer", "-d", "-r", "-b", "zarn-paste", "-t", "main")

    # --- output -------------------------------------------------------------
    def text(self):
        """The screen as text, one line per row (trailing blanks removed)."""
        return self.tmux("capture-pane", "-p", "-t", "main")

    def lines(self):
        rows = self.text().split("\n")
        rows += [""] * (self.rows - len(rows))
        return rows[: self.rows]

    def line(self, row):
        return self.lines()[row]

    def colors(self):
        """The screen with its SGR colour sequences (capture-pane -e)."""
        return self.tmux("capture-pane", "-p", "-e", "-t", "main")

    def cells(self):
        """The screen as rows of (character, Style) per cell."""
        result = []
        style = Style()
        for raw in self.colors().split("\n")[: self.rows]:
            row = []
            pos = 0
            while pos < len(raw):
                if raw[pos] == "\x1b":
                    m = _SGR.match(raw, pos)
                    if m:
                        _apply_sgr(style, m.group(1))
                        pos = m.end()
                        continue
                    m = _OTHER_ESC.match(raw, pos)
                    pos = m.end() if m else pos + 1
                    continue
                row.append((raw[pos], style.copy()))
                pos += 1
            while len(row) < self.cols:
                row.append((" ", style.copy()))
            result.append(row)
        while len(result) < self.rows:
            result.append([(" ", Style())] * self.cols)
        return result

    def style_at(self, row, col):
        return self.cells()[row][col][1]

    def attr_at(self, row, col):
        """PC attribute byte of a cell, or None when it has default colours."""
        return self.style_at(row, col).pc_attr()

    def cursor(self):
        """(row, column, visible) of the pane's cursor."""
        out = self.tmux("display-message", "-p", "-t", "main", "#{cursor_y} #{cursor_x} #{cursor_flag}").split()
        return int(out[0]), int(out[1]), out[2] == "1"

    def wait_for(self, what, timeout=5.0, interval=0.02):
        """Wait until the screen contains the text, or the predicate (called
        with this Tui) is true. Returns the screen text; raises TimeoutError
        with the screen in the message."""
        end = time.time() + timeout
        while True:
            screen = self.text()
            ok = what(self) if callable(what) else what in screen
            if ok:
                return screen
            if time.time() >= end:
                raise TimeoutError(f"timed out waiting for {what!r}; screen:\n{screen}")
            time.sleep(interval)

    def wait_gone(self, text, timeout=5.0):
        return self.wait_for(lambda t: text not in t.text(), timeout)

    # --- the command's end --------------------------------------------------
    def exit_status(self):
        """The command's exit status, or None while it runs."""
        try:
            with open(self.status_file) as f:
                return int(f.read().strip())
        except (FileNotFoundError, ValueError):
            return None

    def wait_exit(self, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            s = self.exit_status()
            if s is not None:
                return s
            time.sleep(0.02)
        raise TimeoutError(f"command did not end; screen:\n{self.text()}")

    def pane_pid(self):
        return int(self.tmux("display-message", "-p", "-t", "main", "#{pane_pid}").strip())

    def program_pid(self, timeout=5.0):
        """The program's process: the child of the pane's shell."""
        shell = self.pane_pid()
        end = time.time() + timeout
        while time.time() < end:
            try:
                with open(f"/proc/{shell}/task/{shell}/children") as f:
                    kids = f.read().split()
                if kids:
                    return int(kids[0])
            except FileNotFoundError:
                pass
            time.sleep(0.02)
        raise RuntimeError("the program's process was not found")

    def close(self):
        if self._server_started:
            self.tmux("kill-server", check=False)
            self._server_started = False
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def settle(t, timeout=5.0):
    """Wait until the screen stops changing; return it."""
    last = t.text()
    end = time.time() + timeout
    while time.time() < end:
        time.sleep(0.15)
        now = t.text()
        if now == last:
            return now
        last = now
    return last


def press(t, *keys):
    """Send keys one by one, each after the program has drawn its answer to
    the one before (the views discard repeats of a key typed ahead)."""
    for key in keys:
        t.send(key)
        settle(t)


def run_tests(tests, argv=None):
    """Run test functions (each gets the parsed args); print one line per test
    and a closing 'N passed, N failed' line; exit 1 when any failed."""
    args = parse_args(argv)
    passed = failed = 0
    for fn in tests:
        if args.select and args.select not in fn.__name__:
            continue
        start = time.time()
        try:
            fn(args)
        except Exception as e:  # noqa: BLE001 - report every failure and go on
            failed += 1
            print(f"FAIL {fn.__name__} ({time.time() - start:.1f}s): {type(e).__name__}: {e}")
        else:
            passed += 1
            print(f"ok   {fn.__name__} ({time.time() - start:.1f}s)")
        sys.stdout.flush()
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)
