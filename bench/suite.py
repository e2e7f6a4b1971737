#!/usr/bin/env python3
"""The benchmark suite, run by bench/run: every figure of the built program
next to the same figure of a reference tool, taken in the same run.

    suite.py --bin BUILD_DIR --tmp TEMP_DIR --out bench/results.md [--quick | --bytes]

Sections: open and first screen (2 GiB and 3.9 GiB sparse files, hexedit),
bytes written to the terminal per key (hexedit), disassembly throughput
(objdump), a Code view key's work, search throughput (grep; among it absent
patterns over 1 GiB of random bytes and 1 GiB of real files), a search
through the real program over 2 GiB (hexedit), key latency under a held key
(hexedit). Medians throughout; the machine is shared and noisy, so the ratios
in the same run matter more than the absolute times.
"""

import argparse
import datetime
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyrun import PtyProgram  # noqa: E402

NEEDLE = b"ZARN-NEEDLE"
# Patterns for the scans over 1 GiB that find nothing: the first of each list
# that neither file holds, in any letter case, is taken.
ABSENT_CANDIDATES = {
    4: [b"Zq7%", b"w%3J", b"#kQ9", b"Jx;4", b"9%Qv"],
    20: [b"ZARN-ABSENT-PATTERN!", b"no such string here!", b"Q7#zw%3J-x;0Z-k9Q@vW"],
}
# The 1 GiB files: random bytes, and real files of this machine one after the
# other (programs, libraries and the text under /usr/share, taken in turn).
BIG_FILES = ("random1g", "mixed1g")
REAL_FILE_ROOTS = ("/usr/bin", "/usr/lib", "/usr/share")
NEEDLE_HEX = NEEDLE.hex().upper()
GIB = 1 << 30
MIB = 1 << 20
QUIT_ZARN = b"\x1b[21~"  # F10
QUIT_HEXEDIT = b"\x03"   # Ctrl-C: leave without saving


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def pct(xs, q):
    if not xs:
        return float("nan")
    s = sorted(xs)
    return s[min(len(s) - 1, int(round(q / 100.0 * (len(s) - 1))))]


def log(*a):
    print(*a, file=sys.stderr, flush=True)


# --- corpus -----------------------------------------------------------------

def system_code():
    """The .text of the C library (x86-64 code, real compiler output)."""
    for lib in ("/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6", sys.executable):
        if os.path.exists(lib):
            out = subprocess.run(["objcopy", "-O", "binary", "--only-section=.text", lib, "/dev/stdout"],
                                 capture_output=True)
            if out.returncode == 0 and len(out.stdout) > 64 * 1024:
                return out.stdout, lib
    raise SystemExit("no system library with a .text section found")


def code16(size, rng):
    """Generated 16-bit code: the instruction mix of DOS programs (moves,
    arithmetic, pushes and pops, short and near branches, calls, int 21h,
    string instructions, segment overrides, some 32-bit operands)."""
    out = bytearray()

    def modrm(mem_only=False, reg=None):
        mod = rng.choice((0, 1, 1, 2, 3)) if not mem_only else rng.choice((0, 1, 2))
        reg = rng.randrange(8) if reg is None else reg
        rm = rng.randrange(8)
        b = bytes([mod << 6 | reg << 3 | rm])
        if mod == 1:
            b += bytes([rng.randrange(256)])
        elif mod == 2 or (mod == 0 and rm == 6):
            b += rng.randbytes(2)
        return b

    forms = [
        (8, lambda: bytes([0xB8 + rng.randrange(8)]) + rng.randbytes(2)),          # mov r16, imm16
        (4, lambda: bytes([0xB0 + rng.randrange(8), rng.randrange(256)])),        # mov r8, imm8
        (10, lambda: bytes([rng.choice((0x89, 0x8B, 0x88, 0x8A))]) + modrm()),     # mov
        (8, lambda: bytes([rng.choice((0x01, 0x03, 0x29, 0x2B, 0x39, 0x3B, 0x21, 0x09, 0x31, 0x85))]) + modrm()),
        (4, lambda: bytes([0x83]) + modrm() + bytes([rng.randrange(256)])),        # arith r/m, imm8
        (2, lambda: bytes([0xC7]) + modrm(True, 0) + rng.randbytes(2)),            # mov r/m16, imm16
        (8, lambda: bytes([0x50 + rng.randrange(8)])),                             # push
        (8, lambda: bytes([0x58 + rng.randrange(8)])),                             # pop
        (3, lambda: bytes([0x40 + rng.randrange(16)])),                            # inc/dec
        (6, lambda: bytes([0x70 + rng.randrange(16), rng.randrange(256)])),        # jcc short
        (3, lambda: bytes([0xEB, rng.randrange(256)])),                            # jmp short
        (4, lambda: bytes([0xE8]) + rng.randbytes(2)),                             # call near
        (2, lambda: bytes([0xE9]) + rng.randbytes(2)),                             # jmp near
        (2, lambda: bytes([0xCD, 0x21])),                                          # int 21h
        (2, lambda: bytes([rng.choice((0xC3, 0xCB))])),                            # ret, retf
        (2, lambda: bytes([0xF3, rng.choice((0xA4, 0xA5, 0xAA, 0xAB))])),          # rep movs/stos
        (2, lambda: bytes([rng.choice((0xAC, 0xAD, 0xAA, 0xAB))])),                # lods/stos
        (2, lambda: bytes([rng.choice((0x26, 0x2E)), 0x8B]) + modrm(True)),        # es:/cs: mov
        (2, lambda: bytes([rng.choice((0xC4, 0xC5))]) + modrm(True)),              # les/lds
        (2, lambda: bytes([0xD1]) + modrm()),                                      # shifts by 1
        (2, lambda: bytes([0x3C, rng.randrange(256)])),                            # cmp al, imm8
        (1, lambda: bytes([0x66, 0xB8 + rng.randrange(8)]) + rng.randbytes(4)),    # mov r32, imm32
        (1, lambda: bytes([0x66, 0x89]) + modrm()),                                # mov r/m32, r32
    ]
    weights = [w for w, _ in forms]
    makers = [f for _, f in forms]
    while len(out) < size:
        out += rng.choices(makers, weights)[0]()
    return bytes(out[:size])


def make_corpus(tmp):
    rng = random.Random(1)
    text, lib = system_code()
    files = {}

    def write(name, data):
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        files[name] = path

    write("random.bin", rng.randbytes(4 * MIB))
    tiled = (text * (4 * MIB // len(text) + 1))[:4 * MIB]
    write("code32.bin", tiled)
    write("code16.bin", code16(4 * MIB, rng))
    write("code.bin", tiled)
    write("code64.bin", text)
    shutil.copyfile(lib, os.path.join(tmp, "image64.so"))
    files["image64.so"] = os.path.join(tmp, "image64.so")
    # 256 MiB of real code, the string only at the end.
    path = os.path.join(tmp, "search.bin")
    with open(path, "wb") as f:
        block = tiled * 8
        for _ in range(256 * MIB // len(block)):
            f.write(block)
        f.seek(256 * MIB - len(NEEDLE))
        f.write(NEEDLE)
    files["search.bin"] = path
    for name, size in (("big2g.bin", 2 * GIB), ("big39.bin", int(3.9 * GIB))):
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.truncate(size)
            f.seek(size - len(NEEDLE))
            f.write(NEEDLE)
        files[name] = path
    return files, lib


def real_files(roots):
    """Regular files under each root in sorted order, one root after the
    other in turn, so that programs, libraries and text alternate."""
    def walk(root):
        for d, dirs, names in os.walk(root):
            dirs.sort()
            for name in sorted(names):
                path = os.path.join(d, name)
                if not os.path.islink(path) and os.path.isfile(path):
                    yield path
    walks = [walk(r) for r in roots if os.path.isdir(r)]
    while walks:
        for w in list(walks):
            try:
                yield next(w)
            except StopIteration:
                walks.remove(w)


def write_mixed(path, size, cap=8 * MIB):
    """`size` bytes of real files (at most `cap` of each), repeated if the
    machine has fewer. Written in 16 MiB pieces, as the random file is, so
    that both lie in the page cache alike."""
    done = 0
    with open(path, "wb", buffering=16 * MIB) as out:
        while done < size:
            before = done
            for name in real_files(REAL_FILE_ROOTS):
                try:
                    with open(name, "rb") as src:
                        data = src.read(min(cap, size - done))
                except OSError:
                    continue
                out.write(data)
                done += len(data)
                if done >= size:
                    break
            if done == before:
                raise SystemExit("no readable files for the mixed corpus")


def make_big_files(tmp):
    """The two 1 GiB files and the absent patterns (absent.txt, in hex, one a
    line, for zarn_bench)."""
    rng = random.Random(2)
    paths = {name: os.path.join(tmp, name + ".bin") for name in BIG_FILES}
    with open(paths["random1g"], "wb") as f:
        for _ in range(GIB // (16 * MIB)):
            f.write(rng.randbytes(16 * MIB))
    write_mixed(paths["mixed1g"], GIB)
    patterns = {}
    for n, candidates in ABSENT_CANDIDATES.items():
        for c in candidates:
            if all(grep_count(["-i", c], paths[name]) == 0 for name in BIG_FILES):
                patterns[n] = c
                break
        else:
            raise SystemExit(f"every {n}-byte candidate pattern occurs in the 1 GiB files")
    with open(os.path.join(tmp, "absent.txt"), "w") as f:
        for n in sorted(patterns):
            f.write(patterns[n].hex() + "\n")
    return paths, patterns


def grep_count(options, path):
    """grep -c -F -a with the options (the pattern last) in the C locale."""
    out = subprocess.run(["grep", "-c", "-F", "-a"] + options[:-1] + ["--", options[-1], path],
                         capture_output=True, env=dict(os.environ, LC_ALL="C"))
    return int(out.stdout.strip() or b"0")


# --- terminal measurements ----------------------------------------------------

class Tool:
    def __init__(self, name, argv, quit_keys):
        self.name, self.argv, self.quit = name, argv, quit_keys

    def start(self, path, rows=25, cols=80, env=None):
        return PtyProgram(self.argv + [path], rows=rows, cols=cols, env=env)


def first_screen(tool, path, runs, rows=25, cols=80):
    """Median time from start to the last byte of the first screen, median
    peak memory (VmHWM) once it is shown, and the bytes of that screen."""
    times, peaks, sizes = [], [], []
    for _ in range(runs):
        p = tool.start(path, rows, cols)
        data, last = p.read_until_quiet(quiet=0.25, timeout=30)
        times.append((last - p.start) * 1000)
        peaks.append(p.peak_memory_kb() / 1024)
        sizes.append(len(data))
        p.finish(tool.quit)
    return {"ms": median(times), "mib": median(peaks), "bytes": median(sizes)}


def process_floor(runs):
    """The same measurement for a program that prints one line and ends: the
    cost of starting a process on a pseudo-terminal here."""
    times = []
    for _ in range(runs):
        p = PtyProgram(["/bin/echo", "x"])
        _, last = p.read_until_quiet(quiet=0.1, timeout=10)
        times.append((last - p.start) * 1000)
        p.finish(b"")
    return median(times)


def key_bytes(p, key, count, gap=0.03, outputs=None):
    sizes = []
    for _ in range(count):
        data = p.press(key, gap=gap)[0]
        sizes.append(len(data))
        if outputs is not None:
            outputs.append(data)
    return sizes


CONTROL = re.compile(rb"\x1b(\[[0-9;?>]*[ ]?[@-~]|[()][0-9A-Za-z]|.)|[\x00-\x1f]")


def control_bytes(data):
    """Bytes of escape sequences and control characters (cursor moves,
    colours, scrolling); the rest are the glyphs of the cells drawn."""
    return sum(len(m.group(0)) for m in CONTROL.finditer(data))


def zarn_bytes(zarn, path, rows, cols):
    p = zarn.start(path, rows, cols)
    p.read_until_quiet(quiet=0.2)
    result = zarn_view_bytes(p, rows)
    p.finish(zarn.quit)
    # The same Hex view movement with the ASCII stand-ins a terminal outside
    # a UTF-8 locale gets: the glyphs then cost what hexedit's do.
    p = zarn.start(path, rows, cols, env={"LANG": "C", "LC_ALL": "C"})
    p.read_until_quiet(quiet=0.2)
    p.press("Enter", gap=0.1)
    down = key_bytes(p, "Down", 100)
    p.finish(zarn.quit)
    view_rows = min(rows, 76) - 2
    result.update({"ascii_down_mean": statistics.mean(down), "ascii_down_scroll": median(down[view_rows:])})
    return result


def zarn_view_bytes(p, rows):
    view_rows = min(rows, 76) - 2
    text_down = key_bytes(p, "Down", 20)
    p.press("Ctrl-Home", gap=0.1)
    hex_screen = len(p.press("Enter", gap=0.1)[0])
    outs = []
    down = key_bytes(p, "Down", 100, outputs=outs)
    right = key_bytes(p, "Right", 10)
    f1 = len(p.press("F1", gap=0.1)[0])
    esc = len(p.press("Esc", gap=0.15)[0])
    hex_pgdn = key_bytes(p, "PgDn", 20)
    p.press("Ctrl-Home", gap=0.1)
    p.press("Enter", gap=0.1)
    code_down = key_bytes(p, "Down", view_rows + 20)
    pgdn = key_bytes(p, "PgDn", 20)
    return {"text_down": median(text_down), "hex_screen": hex_screen,
            "down_mean": statistics.mean(down), "down_scroll": median(down[view_rows:]),
            "scroll_control": median([control_bytes(d) for d in outs[view_rows:]]),
            "down_move": median(down[:view_rows - 1]), "right": median(right), "f1": f1, "esc": esc,
            "hex_pgdn": median(hex_pgdn), "code_scroll": median(code_down[view_rows:]),
            "code_move": median(code_down[:view_rows - 1]), "pgdn_mean": statistics.mean(pgdn)}


def hexedit_bytes(hexedit, path, rows, cols):
    p = hexedit.start(path, rows, cols)
    p.read_until_quiet(quiet=0.2)
    outs = []
    down = key_bytes(p, "Down", 100, outputs=outs)
    pgdn = key_bytes(p, "PgDn", 20)
    p.finish(hexedit.quit)
    view_rows = rows - 1
    return {"down_mean": statistics.mean(down), "down_scroll": median(down[view_rows:]),
            "scroll_control": median([control_bytes(d) for d in outs[view_rows:]]),
            "down_move": median(down[:view_rows - 2]), "hex_pgdn": median(pgdn)}


def bytes_section(zb, hb):
    """The Markdown section of the bytes written per key."""
    L = ["## Bytes written to the terminal per key (the .text of the C library)", ""]
    L.append("| key | 80x25 zarn | 80x25 hexedit | 132x60 zarn | 132x60 hexedit |")
    L.append("| --- | ---: | ---: | ---: | ---: |")
    s1, s2 = (25, 80), (60, 132)

    def row(label, key, ref=True, digits=0):
        z1, z2 = fmt(zb[s1][key], digits), fmt(zb[s2][key], digits)
        h1 = fmt(hb[s1][key], digits) if ref else ""
        h2 = fmt(hb[s2][key], digits) if ref else ""
        L.append(f"| {label} | {z1} | {h1} | {z2} | {h2} |".replace("|  |", "| |").replace("|  |", "| |"))

    row("Text view: Down (scrolls a line), median", "text_down", False)
    row("Hex view: Down x100, mean", "down_mean")
    row("Hex view: Down that scrolls, median", "down_scroll")
    row("of that: cursor moves, colours and scrolling (the rest are glyphs), median", "scroll_control")
    row("Hex view: Down inside the screen, median", "down_move")
    row("Hex view: Down x100 with ASCII glyphs (`LC_ALL=C`), mean", "ascii_down_mean", False)
    row("Hex view: Down that scrolls with ASCII glyphs (`LC_ALL=C`), median", "ascii_down_scroll", False)
    row("Hex view: PgDn, median", "hex_pgdn")
    row("Hex view: Right (cursor cell and position field), median", "right", False)
    row("Hex view: Esc closing the F1 window (whole-screen show)", "esc", False)
    row("(for scale: F1 opening that window)", "f1", False)
    row("(for scale: the whole Hex screen)", "hex_screen", False)
    row("Code view: Down that scrolls, median", "code_scroll", False)
    row("Code view: Down inside the screen, median", "code_move", False)
    row("Code view: PgDn x20, mean", "pgdn_mean", False)
    L.append("")
    L.append("The program's rows are coloured (two to four colour changes a row) and its glyphs are UTF-8 "
             "(the character column of a Hex row takes about 30 bytes for its 16 cells); hexedit's are "
             "monochrome ASCII. With the ASCII stand-ins the program uses outside a UTF-8 locale (`LC_ALL=C`), the "
             "same movement writes fewer bytes than hexedit's: the difference above is the glyphs alone. "
             "Each key's bytes are what the program writes until it has been quiet for 30 ms.")
    return L


def splice_section(path, section):
    """Replaces the section that starts with the same heading in the results
    file (up to the next heading of its level), or appends it."""
    heading = section[0]
    try:
        with open(path) as f:
            lines = f.read().split("\n")
    except OSError:
        lines = ["# Benchmark results", ""]
    if heading in lines:
        start = lines.index(heading)
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
        lines[start:end] = section + ([""] if end < len(lines) else [])
    else:
        lines += [""] + section
    with open(path, "w") as f:
        f.write("\n".join(lines).rstrip("\n") + "\n")


def code64_section(bench, objdump_rates, lib, size, base=None):
    """The 64-bit rows: decode and format, records alone, the library's
    decoding alone, objdump as a whole process, and a Code view key; with
    `base` (the same benchmarks of a baseline build, run in turns with these)
    a column of its figures beside them."""
    def get(d, name, key, scale=1.0, digits=1):
        b = d.get(name) if d else None
        return fmt(b[key] * scale, digits) if b and key in b else "n/a"

    L = ["## 64-bit code (in process)", ""]
    L.append(f"The {size / 1e6:.2f} MB .text of {os.path.basename(lib)}.")
    L.append("")
    if base is not None:
        L.append("| what | MB/s | M insn/s | baseline M insn/s |")
        L.append("| --- | ---: | ---: | ---: |")
    else:
        L.append("| what | MB/s | M insn/s |")
        L.append("| --- | ---: | ---: |")
    for name, label in (("Disasm/code64/64", "zarn: decode and format (DisasmLine)"),
                        ("Record/code64/64", "zarn: decode into records only"),
                        ("Zydis/code64", "Zydis decoding alone (ZydisDecoderDecodeFull)")):
        if not bench.get(name):
            continue
        row = f"| {label} | {get(bench, name, 'bytes_per_second', 1e-6)} | {get(bench, name, 'insn/s', 1e-6, 2)} |"
        if base is not None:
            row += f" {get(base, name, 'insn/s', 1e-6, 2)} |"
        L.append(row)
    omb, oin = objdump_rates
    L.append(f"| objdump, whole process | {fmt(omb, 2)} | {fmt(oin, 2)} |" + (" |" if base is not None else ""))
    L.append("")
    L.append("objdump is timed as a whole process (`objdump -D -b binary -m i386:x86-64 FILE > /dev/null`).")
    L.append("")

    def share(d):
        zd, zy = (d or {}).get("Disasm/code64/64"), (d or {}).get("Zydis/code64")
        return f"{zd['insn/s'] / zy['insn/s']:.2f}x" if zd and zy else "n/a"
    if bench.get("Disasm/code64/64") and bench.get("Zydis/code64"):
        line = f"Decode and format run at {share(bench)} the library's decoding alone"
        if base is not None:
            line += f" (the baseline: {share(base)})"
        L.append(line + ", in instructions per second of CPU time.")
        L.append("")
    if base is not None:
        L.append("| 64-bit Code view key, 60-row screen | time per key | CPU time per key "
                 "| baseline time | baseline CPU time |")
        L.append("| --- | ---: | ---: | ---: | ---: |")
    else:
        L.append("| 64-bit Code view key, 60-row screen | time per key | CPU time per key |")
        L.append("| --- | ---: | ---: |")
    for name, label in (("CodeKey64/Up", "Up on the top line: StepBack and all 58 lines decoded and drawn"),
                        ("CodeKey64/PgDn", "PgDn: all 58 lines decoded and drawn"),
                        ("CodeKey64/Image/Up", "the same Up in the C library's whole file (targets named by its symbols)"),
                        ("CodeKey64/Image/PgDn", "the same PgDn in the C library's whole file")):
        if not bench.get(name):
            continue
        row = f"| {label} | {get(bench, name, 'real_time')} us | {get(bench, name, 'cpu_time')} us |"
        if base is not None:
            bt, bc = get(base, name, "real_time"), get(base, name, "cpu_time")
            row += f" {bt}{' us' if bt != 'n/a' else ''} | {bc}{' us' if bc != 'n/a' else ''} |"
        L.append(row)
    L.append("")
    L.append("The keys draw on the virtual console of the tests; time is wall-clock time, which on a loaded "
             "machine includes waiting for a core.")
    return L


def make_big_elf(tmp, size=100 * MIB):
    """A 100 MB x86-64 ELF file: /usr/bin/ls with its section header table
    moved to the end of a sparse file, where a large program keeps it."""
    with open("/usr/bin/ls", "rb") as f:
        elf = bytearray(f.read())
    shoff = int.from_bytes(elf[0x28:0x30], "little")
    shsize = int.from_bytes(elf[0x3A:0x3C], "little") * int.from_bytes(elf[0x3C:0x3E], "little")
    table = bytes(elf[shoff:shoff + shsize])
    moved = size - shsize
    elf[0x28:0x30] = moved.to_bytes(8, "little")
    path = os.path.join(tmp, "big100.elf")
    with open(path, "wb") as f:
        f.write(elf)
        f.truncate(size)
        f.seek(moved)
        f.write(table)
    return path


def read_bytes(pid):
    """Bytes the process has read so far (rchar: every read call, cached or
    not)."""
    try:
        with open(f"/proc/{pid}/io") as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def elf_header_open(zarn, path, runs):
    """Start on the 100 MB ELF file, Enter for the Hex view, F8 for its
    header window: the time to the first screen, the time from F8 to the
    window, the bytes read by then and the peak memory."""
    firsts, keys, reads, peaks = [], [], [], []
    for _ in range(runs):
        p = zarn.start(path)
        _, last = p.read_until_quiet(quiet=0.25, timeout=30)
        firsts.append((last - p.start) * 1000)
        p.press("Enter", gap=0.1)
        shown, latency = p.press("F8", gap=0.1, must=b"Entry")
        if b"Entry" not in shown:
            raise RuntimeError("the ELF header window did not open")
        keys.append(latency * 1000)
        reads.append(read_bytes(p.pid))
        peaks.append(p.peak_memory_kb() / 1024)
        p.finish(b"\x1b" + QUIT_ZARN)
    return {"first": median(firsts), "key": median(keys), "read": int(median(reads)), "mib": median(peaks)}


def elf_header_section(size, opened, floor_ms):
    L = ["## A 100 MiB ELF file and its header window", ""]
    L.append("| file | first screen | F8: header window | bytes read by then | peak memory |")
    L.append("| --- | ---: | ---: | ---: | ---: |")
    L.append(f"| {size / MIB:.0f} MiB (ls with its section headers at the end) | {fmt(opened['first'])} ms | "
             f"{fmt(opened['key'])} ms | {opened['read']:,} | {fmt(opened['mib'], 2)} MiB |")
    L.append("")
    L.append("First screen: from starting the process on a pseudo-terminal (starting `/bin/echo` the same way "
             f"takes {fmt(floor_ms)} ms). F8: from the key (in the Hex view) to the last byte of the window. "
             "Bytes read are the process's `rchar` once the window is shown: every read call, the program's own "
             "files among them.")
    return L


def objdump64(path, runs):
    secs = timed(["objdump", "-D", "-b", "binary", "-m", "i386:x86-64", path], runs)
    return os.path.getsize(path) / secs / 1e6, objdump_count(path, "i386:x86-64") / secs / 1e6


def code64_only(args):
    """bench/run --code64: only the 64-bit rows; the section is printed and
    put into the results file in place of the one there."""
    text, lib = system_code()
    path = os.path.join(args.tmp, "code64.bin")
    with open(path, "wb") as f:
        f.write(text)
    shutil.copyfile(lib, os.path.join(args.tmp, "image64.so"))
    reps = 2 if args.quick else 5
    only = "^(Disasm/code64|Record/code64|Zydis/|CodeKey64/)"
    log("in-process benchmarks (64-bit) ...")
    if args.baseline:
        # This build and the baseline in turns, so that a slow spell of the
        # shared machine falls on both; the median of each one's rounds.
        rounds = {"this": [], "base": []}
        for _ in range(2 if args.quick else 3):
            rounds["this"].append(run_bench(os.path.join(args.bin, "zarn_bench"), args.tmp, reps, only=only))
            rounds["base"].append(run_bench(args.baseline, args.tmp, reps, only=only))
        bench, base = (median_runs(rounds[k]) for k in ("this", "base"))
    else:
        bench, base = run_bench(os.path.join(args.bin, "zarn_bench"), args.tmp, reps, only=only), None
    log("objdump ...")
    rates = objdump64(path, 1 if args.quick else 3)
    section = code64_section(bench, rates, lib, len(text), base)
    note = (f"{datetime.date.today().isoformat()}; {machine_note()}. Generated by `bench/run --code64`; "
            "objdump in the same run.")
    if args.baseline:
        note += (" The baseline columns are the zarn_bench of another build (`--baseline`), run in turns with "
                 "this one in the same run.")
    section.insert(2, note)
    section.insert(3, "")
    splice_section(args.out, section)
    print("\n".join(section))
    log("a 100 MB ELF file's header window ...")
    zarn = Tool("zarn", [os.path.join(args.bin, "zarn")], QUIT_ZARN)
    elf = make_big_elf(args.tmp)
    section = elf_header_section(os.path.getsize(elf), elf_header_open(zarn, elf, 3 if args.quick else 9),
                                 process_floor(3))
    splice_section(args.out, section)
    print("\n".join(section))


def bytes_only(args, zarn, hexedit):
    """bench/run --bytes: the bytes per key beside hexedit, from 4 MiB of
    the C library's code; the section is printed and put into the results
    file in place of the one there."""
    text, _ = system_code()
    path = os.path.join(args.tmp, "code.bin")
    with open(path, "wb") as f:
        f.write((text * (4 * MIB // len(text) + 1))[:4 * MIB])
    log("bytes per key ...")
    zb = {size: zarn_bytes(zarn, path, *size) for size in ((25, 80), (60, 132))}
    hb = {size: hexedit_bytes(hexedit, path, *size) for size in ((25, 80), (60, 132))}
    section = bytes_section(zb, hb)
    section.insert(2, f"{datetime.date.today().isoformat()}; {machine_note()}. Generated by `bench/run --bytes`; "
                      "hexedit in the same run.")
    section.insert(3, "")
    splice_section(args.out, section)
    print("\n".join(section))


def latencies(p, count, key="Down"):
    out = []
    for _ in range(count):
        data, t = p.press(key, gap=0.004)
        if data:
            out.append(t * 1000)
    return out


def zarn_latency(zarn, path, count):
    p = zarn.start(path, 60, 132)
    p.read_until_quiet(quiet=0.2)
    res = {}
    for view in ("Text", "Hex", "Code"):
        if view != "Text":
            p.press("Enter", gap=0.1)
        res[view] = latencies(p, count)
    p.finish(zarn.quit)
    return res


def hexedit_latency(hexedit, path, count):
    p = hexedit.start(path, 60, 132)
    p.read_until_quiet(quiet=0.2)
    res = latencies(p, count)
    p.finish(hexedit.quit)
    return res


def zarn_search(zarn, path, expect_hex):
    """F7 in the Hex view, the string's bytes typed in the hex row, Enter:
    seconds from Enter to the last byte of the screen showing the hit."""
    p = zarn.start(path, 25, 80)
    p.read_until_quiet(quiet=0.2)
    p.press("Enter", gap=0.1)
    p.press("F7", gap=0.1)
    for ch in NEEDLE_HEX:  # typed one key at a time, as a person types
        p.press(ch, gap=0.03)
    data, t = p.press("Enter", gap=0.1, timeout=120, must=expect_hex.encode())
    found = expect_hex.encode() in data
    p.finish(zarn.quit)
    return t if found else float("nan")


def hexedit_search(hexedit, path, timeout):
    """'/' and the string's bytes in hex, Enter: seconds from Enter to the end
    of the screen after "searching..." has gone."""
    p = hexedit.start(path, 25, 80)
    p.read_until_quiet(quiet=0.2)
    p.press("/", gap=0.1)
    for ch in NEEDLE_HEX:
        p.press(ch, gap=0.03)
    sent = time.perf_counter()
    p.send(b"\r")
    first, _ = p.read_until_quiet(quiet=0.05, timeout=5, must=b"searching")
    rest, last = p.read_until_quiet(quiet=0.2, timeout=timeout)
    p.finish(hexedit.quit)
    if not rest:
        return float("inf")
    return last - sent


# --- process timings -------------------------------------------------------------

def timed(argv, runs, stdout=subprocess.DEVNULL):
    return timed_env(argv, runs, None, stdout)


def timed_env(argv, runs, env, stdout=subprocess.DEVNULL):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        subprocess.run(argv, stdout=stdout, stderr=subprocess.DEVNULL, check=False, env=env)
        times.append(time.perf_counter() - t)
    return median(times)


def objdump_count(path, machine):
    p1 = subprocess.Popen(["objdump", "-D", "-b", "binary", "-m", machine, path], stdout=subprocess.PIPE)
    p2 = subprocess.run(["grep", "-c", "-P", r"^\s*[0-9a-f]+:\t[0-9a-f ]+\t"], stdin=p1.stdout,
                        capture_output=True, text=True)
    p1.wait()
    return int(p2.stdout.strip() or 0)


def median_runs(runs):
    """The median of each figure over several run_bench results."""
    out = {}
    for name in set().union(*runs):
        entries = [r[name] for r in runs if name in r]
        keys = set().union(*entries)
        out[name] = {k: median([e[k] for e in entries if k in e]) for k in keys
                     if all(isinstance(e.get(k), (int, float)) for e in entries if k in e)}
    return out


def run_bench(binary, data_dir, reps, only="^(Disasm|Record/code64|Zydis|CodeKey|CodeKey64|Scan)/"):
    env = dict(os.environ, ZARN_BENCH_DATA=data_dir)
    out = subprocess.run([binary, "--benchmark_format=json", f"--benchmark_repetitions={reps}",
                          "--benchmark_report_aggregates_only=true", f"--benchmark_filter={only}"],
                         capture_output=True, text=True, env=env, check=True)
    res = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            res[b["run_name"]] = b
    return res


def absent_scans(binary, data_dir, paths, patterns, rounds, reps, runs):
    """The in-process scans for absent patterns over the 1 GiB files and
    grep on the same files, taken in turns (`rounds` times each, so that a
    slow spell of the shared machine falls on both), in GB/s (medians)."""
    zarn, grep = {}, {}
    for name, path in paths.items():
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)  # into the page cache
    for _ in range(rounds):
        for key, b in run_bench(binary, data_dir, reps, only="^(Absent|Read)/").items():
            zarn.setdefault(key, []).append(b["bytes_per_second"] / 1e9)
        for name, path in paths.items():
            size = os.path.getsize(path)
            for n, pattern in patterns.items():
                for fold in (False, True):
                    argv = ["grep", "-c", "-F", "-a"] + (["-i"] if fold else []) + ["--", pattern, path]
                    secs = timed_env(argv, runs, dict(os.environ, LC_ALL="C"))
                    grep.setdefault((name, n, fold), []).append(size / secs / 1e9)
    return ({k: median(v) for k, v in zarn.items()}, {k: median(v) for k, v in grep.items()})


# --- report ------------------------------------------------------------------------

def machine_note():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = os.getloadavg()[0]
    return f"{model}, {os.cpu_count()} cores, load average {load:.1f} at the start (a shared, noisy machine)"


def fmt(x, digits=1):
    if x != x:
        return "n/a"
    if x == float("inf"):
        return "timed out"
    return f"{x:,.{digits}f}"


def ratio(a, b, digits=1):
    if a != a or b != b or b == 0 or a == float("inf") or b == float("inf"):
        return "n/a"
    return f"{a / b:.{digits}f}x"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, help="Release build directory (zarn, zarn_bench)")
    ap.add_argument("--tmp", required=True, help="directory for the generated files")
    ap.add_argument("--out", required=True, help="results file (Markdown)")
    ap.add_argument("--quick", action="store_true", help="fewer runs and keys (a smoke test)")
    ap.add_argument("--bytes", action="store_true", help="only the bytes written per key, beside hexedit")
    ap.add_argument("--code64", action="store_true", help="only the 64-bit decoder and Code view rows")
    ap.add_argument("--baseline", help="with --code64: the zarn_bench of another build, measured in turns "
                                       "with this one and shown beside it")
    args = ap.parse_args()
    if args.code64:
        code64_only(args)
        return

    runs = 3 if args.quick else 9
    keys = 200 if args.quick else 1000
    reps = 2 if args.quick else 5
    zarn = Tool("zarn", [os.path.join(args.bin, "zarn")], QUIT_ZARN)
    hexedit = Tool("hexedit", ["hexedit"], QUIT_HEXEDIT)
    if args.bytes:
        bytes_only(args, zarn, hexedit)
        return
    note = machine_note()

    log("making the files ...")
    files, lib = make_corpus(args.tmp)
    big, absent = make_big_files(args.tmp)

    log("open and first screen ...")
    floor = process_floor(runs)
    opened = {}
    for name in ("big2g.bin", "big39.bin"):
        for tool in (zarn, hexedit):
            opened[(tool.name, name)] = first_screen(tool, files[name], runs)

    elf = make_big_elf(args.tmp)
    elf_opened = elf_header_open(zarn, elf, runs)

    log("bytes per key ...")
    zb = {size: zarn_bytes(zarn, files["code.bin"], *size) for size in ((25, 80), (60, 132))}
    hb = {size: hexedit_bytes(hexedit, files["code.bin"], *size) for size in ((25, 80), (60, 132))}

    log("in-process benchmarks (decoder, Code view key, scanner) ...")
    bench = run_bench(os.path.join(args.bin, "zarn_bench"), args.tmp, reps)

    log("objdump ...")
    objdump = {}
    for corpus, bits in (("random.bin", 16), ("random.bin", 32), ("code16.bin", 16), ("code32.bin", 32)):
        machine = "i8086" if bits == 16 else "i386"
        path = files[corpus]
        secs = timed(["objdump", "-D", "-b", "binary", "-m", machine, path], 1 if args.quick else 3)
        objdump[(corpus, bits)] = (os.path.getsize(path) / secs / 1e6, objdump_count(path, machine) / secs / 1e6)
    objdump64_rates = objdump64(files["code64.bin"], 1 if args.quick else 3)

    log("grep ...")
    search_size = os.path.getsize(files["search.bin"])
    grep = {}
    for label, argv in (("grep -c -F", ["grep", "-c", "-F", NEEDLE.decode()]),
                        ("grep -c -F -i", ["grep", "-c", "-F", "-i", NEEDLE.decode()]),
                        ("grep -a -F -b -o", ["grep", "-a", "-F", "-b", "-o", NEEDLE.decode()])):
        timed(argv + [files["search.bin"]], 1)  # page cache
        grep[label] = search_size / timed(argv + [files["search.bin"]], runs) / 1e6

    log("absent patterns over 1 GiB, the scanner and grep in turns ...")
    zabsent, gabsent = absent_scans(os.path.join(args.bin, "zarn_bench"), args.tmp, big, absent,
                                    1 if args.quick else 3, 2 if args.quick else 3, 3)

    log("search through the program over 2 GiB ...")
    expect = f"{2 * GIB - len(NEEDLE):08X}"
    zsearch = median([zarn_search(zarn, files["big2g.bin"], expect) for _ in range(3 if not args.quick else 1)])
    hsearch = hexedit_search(hexedit, files["big2g.bin"], 60 if args.quick else 180)

    log("key latency under a held key ...")
    zlat = zarn_latency(zarn, files["code.bin"], keys)
    hlat = hexedit_latency(hexedit, files["code.bin"], keys)

    # --- tables ---
    L = []
    L.append("# Benchmark results")
    L.append("")
    L.append(f"{datetime.date.today().isoformat()}; {note}. Generated by `bench/run`"
             f"{' --quick' if args.quick else ''}; medians of {runs} runs unless said otherwise; "
             "every reference figure comes from the same run.")
    L.append("")
    L.append("## Open and first screen (80x25, sparse files)")
    L.append("")
    L.append("| file | zarn | zarn peak | hexedit | hexedit peak | time zarn/hexedit |")
    L.append("| --- | ---: | ---: | ---: | ---: | ---: |")
    for name, label in (("big2g.bin", "2 GiB"), ("big39.bin", "3.9 GiB")):
        z, h = opened[("zarn", name)], opened[("hexedit", name)]
        L.append(f"| {label} | {fmt(z['ms'])} ms | {fmt(z['mib'], 2)} MiB | {fmt(h['ms'])} ms | "
                 f"{fmt(h['mib'], 2)} MiB | {ratio(z['ms'], h['ms'], 2)} |")
    L.append("")
    L.append(f"Time from starting the process on a pseudo-terminal to the last byte of the first screen; "
             f"peak memory is VmHWM once the screen is shown. Starting `/bin/echo` the same way takes "
             f"{fmt(floor)} ms here: that much of each time is process start-up.")
    L.append("")
    L += bytes_section(zb, hb)
    L.append("")
    L.append("## Disassembly throughput (decode and format into DisasmLine records, in process)")
    L.append("")
    L.append("| bytes | mode | zarn MB/s | zarn M insn/s | objdump MB/s | objdump M insn/s | zarn/objdump (insn/s) |")
    L.append("| --- | --- | ---: | ---: | ---: | ---: | ---: |")
    for corpus, bits, label in (("random.bin", 16, "4 MiB random"), ("random.bin", 32, "4 MiB random"),
                                ("code16.bin", 16, "4 MiB generated 16-bit code"),
                                ("code32.bin", 32, f"4 MiB of {os.path.basename(lib)} .text")):
        b = bench.get(f"Disasm/{corpus[:-4]}/{bits}")
        zmb = b["bytes_per_second"] / 1e6 if b else float("nan")
        zin = b["insn/s"] / 1e6 if b else float("nan")
        omb, oin = objdump[(corpus, bits)]
        L.append(f"| {label} | {bits}-bit | {fmt(zmb)} | {fmt(zin)} | {fmt(omb, 2)} | {fmt(oin, 2)} | "
                 f"{ratio(zin, oin, 0)} |")
    L.append("")
    L.append("objdump is timed as a whole process (`objdump -D -b binary -m i8086|i386 FILE > /dev/null`).")
    L.append("")
    up, pg = bench.get("CodeKey/Up"), bench.get("CodeKey/PgDn")
    L.append("## A Code view key on a 60-row screen (in process)")
    L.append("")
    L.append("| key | time per key |")
    L.append("| --- | ---: |")
    if up:
        L.append(f"| Up on the top line: StepBack and all 58 lines decoded and drawn | {fmt(up['real_time'])} us |")
    if pg:
        L.append(f"| PgDn: all 58 lines decoded and drawn | {fmt(pg['real_time'])} us |")
    L.append("")
    L.append("")
    L += code64_section(bench, objdump64_rates, lib, os.path.getsize(files["code64.bin"]))
    L.append("")
    L += elf_header_section(os.path.getsize(elf), elf_opened, floor)
    L.append("")
    L.append("## Search")
    L.append("")
    L.append("| search | throughput | zarn/this |")
    L.append("| --- | ---: | ---: |")
    sx, sf = bench.get("Scan/exact"), bench.get("Scan/folded")
    zx = sx["bytes_per_second"] / 1e6 if sx else float("nan")
    zf = sf["bytes_per_second"] / 1e6 if sf else float("nan")
    L.append(f"| zarn scanner, exact bytes (hex row), in process | {fmt(zx, 0)} MB/s | |")
    L.append(f"| zarn scanner, letters folded (character row), in process | {fmt(zf, 0)} MB/s | |")
    for label, mbs in grep.items():
        L.append(f"| `{label}`, whole process | {fmt(mbs, 0)} MB/s | {ratio(zx, mbs)} |")
    L.append("")
    L.append(f"Over a {search_size // MIB} MiB file of code (in the page cache) with the string as its last bytes.")
    L.append("")
    L.append("### Absent patterns over 1 GiB")
    L.append("")
    L.append("| file | pattern | zarn exact (hex row) | `grep -c -F -a` | zarn/grep | zarn folded (character row) "
             "| `grep -c -F -a -i` | zarn/grep |")
    L.append("| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |")
    labels = {"random1g": "random bytes", "mixed1g": "real files"}
    for name in BIG_FILES:
        for n, pattern in sorted(absent.items()):
            zx = zabsent.get(f"Absent/{name}/{n}/exact", float("nan"))
            zf = zabsent.get(f"Absent/{name}/{n}/folded", float("nan"))
            gx, gf = gabsent[(name, n, False)], gabsent[(name, n, True)]
            L.append(f"| {labels[name]} | {n} bytes `{pattern.decode()}` | {fmt(zx, 2)} GB/s | {fmt(gx, 2)} GB/s | "
                     f"{ratio(zx, gx, 2)} | {fmt(zf, 2)} GB/s | {fmt(gf, 2)} GB/s | {ratio(zf, gf, 2)} |")
    for name in BIG_FILES:
        r = zabsent.get(f"Read/{name}", float("nan"))
        L.append(f"| {labels[name]}: the windows read alone (`FillBuffer`, no scan) | | {fmt(r, 2)} GB/s | | | | | |")
    L.append("")
    L.append("Each file is 1 GiB in the page cache; the pattern occurs in neither, in any letter case. zarn: "
             "`ScanForward` from offset 0 over the read window, in process (every window read with `FillBuffer` "
             "and scanned to the end); grep: the whole process, `LC_ALL=C`. The real files are those under "
             f"{', '.join(REAL_FILE_ROOTS)} one after the other (at most 8 MiB of each). The scanner and grep "
             f"took turns ({1 if args.quick else 3} rounds); medians. GB = 10^9 bytes.")
    L.append("")
    L.append("| a string at the end of a 2 GiB sparse file, from offset 0, through the program | seconds |")
    L.append("| --- | ---: |")
    L.append(f"| zarn: F7 in the Hex view, Enter to the screen showing the hit (median of "
             f"{3 if not args.quick else 1}) | {fmt(zsearch, 2)} |")
    L.append(f"| hexedit: '/', Enter to the screen after the search (one run) | {fmt(hsearch, 1)} |")
    L.append("")
    L.append(f"## Key latency under a held key (132x60, Down x{keys})")
    L.append("")
    L.append("| view | median | 99th percentile |")
    L.append("| --- | ---: | ---: |")
    for view in ("Text", "Hex", "Code"):
        L.append(f"| zarn {view} view | {fmt(median(zlat[view]), 2)} ms | {fmt(pct(zlat[view], 99), 2)} ms |")
    L.append(f"| hexedit | {fmt(median(hlat), 2)} ms | {fmt(pct(hlat, 99), 2)} ms |")
    L.append("")
    L.append("Time from writing the key to the pseudo-terminal to the last byte of the output it causes "
             "(the end of the burst: 4 ms without output); the next key follows at once.")
    text = "\n".join(L) + "\n"
    with open(args.out, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
