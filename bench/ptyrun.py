"""Runs a full-screen program on a pseudo-terminal for measurements: time to
the first complete screen, bytes written per key, the time from a key to the
end of the output it causes, peak memory.

    p = PtyProgram(["build-bench/zarn", "file.bin"], rows=25, cols=80)
    data, last = p.read_until_quiet(quiet=0.2)     # the first screen
    p.peak_memory_kb()                             # VmHWM
    data, latency = p.press("Down")                # one key's output
    p.finish()

Like a terminal, it answers the primary device-attributes query, and it
sends cursor keys in the form the program asked for (application cursor
keys after CSI ?1h, as curses programs request).
"""

import fcntl
import os
import pty
import select
import struct
import termios
import time

KEYS = {
    "Up": ("A", True), "Down": ("B", True), "Right": ("C", True), "Left": ("D", True),
    "Home": ("H", True), "End": ("F", True),
    "PgUp": b"\x1b[5~", "PgDn": b"\x1b[6~", "Ins": b"\x1b[2~", "Del": b"\x1b[3~",
    "F1": b"\x1bOP", "F2": b"\x1bOQ", "F3": b"\x1bOR", "F4": b"\x1bOS",
    "F5": b"\x1b[15~", "F6": b"\x1b[17~", "F7": b"\x1b[18~", "F8": b"\x1b[19~",
    "F9": b"\x1b[20~", "F10": b"\x1b[21~",
    "Ctrl-Home": b"\x1b[1;5H",
    "Enter": b"\r", "Esc": b"\x1b", "Tab": b"\t",
}


class PtyProgram:
    def __init__(self, argv, rows=25, cols=80, env=None, cwd=None):
        self.rows, self.cols = rows, cols
        e = dict(os.environ)
        e.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        for k in ("TMUX", "TMUX_PANE", "STY"):
            e.pop(k, None)
        if env:
            e.update(env)
        self.start = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                if cwd:
                    os.chdir(cwd)
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
                os.execvpe(argv[0], argv, e)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.output = bytearray()
        self.answered = 0
        self.app_cursor = False
        self.alive = True

    def _scan(self, data):
        # Answer each device-attributes query; follow the cursor-key mode.
        queries = self.output.count(b"\x1b[c")
        while self.answered < queries:
            os.write(self.fd, b"\x1b[?62;c")
            self.answered += 1
        if b"\x1b[?1h" in data or b"\x1b[?1l" in data:
            self.app_cursor = data.rfind(b"\x1b[?1h") > data.rfind(b"\x1b[?1l")

    def _read(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return None
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:
            data = b""
        if not data:
            self.alive = False
            return b""
        self.output += data
        self._scan(data)
        return data

    def read_until_quiet(self, quiet=0.05, timeout=10.0, must=None):
        """Reads until some output came (and `must` was seen, if given) and
        then nothing for `quiet` seconds. Returns (bytes read, time of the
        last byte)."""
        got = bytearray()
        last = time.perf_counter()
        deadline = last + timeout
        while self.alive:
            now = time.perf_counter()
            if now >= deadline:
                break
            seen = bool(got) and (must is None or must in got)
            data = self._read(min(quiet, deadline - now) if seen else deadline - now)
            if data is None:
                if seen:
                    break
                continue
            got += data
            last = time.perf_counter()
        return bytes(got), last

    def key_bytes(self, name):
        k = KEYS.get(name, name)
        if isinstance(k, tuple):
            return (b"\x1bO" if self.app_cursor else b"\x1b[") + k[0].encode()
        return k if isinstance(k, bytes) else k.encode()

    def send(self, data):
        os.write(self.fd, data)

    def press(self, name, gap=0.005, timeout=10.0, must=None):
        """Sends one key and reads the burst of output it causes: until
        nothing more came for `gap` seconds after the last byte. Returns
        (bytes, seconds from the key to the last byte)."""
        data = self.key_bytes(name)
        sent = time.perf_counter()
        os.write(self.fd, data)
        got, last = self.read_until_quiet(quiet=gap, timeout=timeout, must=must)
        return got, last - sent

    def peak_memory_kb(self):
        try:
            with open(f"/proc/{self.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def finish(self, keys=b"\x1b[21~", timeout=5.0):
        try:
            os.write(self.fd, keys)
        except OSError:
            pass
        end = time.time() + timeout
        while time.time() < end:
            pid, _ = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                break
            try:
                r, _, _ = select.select([self.fd], [], [], 0.05)
                if r:
                    os.read(self.fd, 1 << 16)
            except OSError:
                pass
        else:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        os.close(self.fd)
