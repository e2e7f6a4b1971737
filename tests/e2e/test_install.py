"""Installation: `cmake --install` into a temporary prefix, the installed
program run from there (its help file found in ../share/zarn, the per-user
configuration preferred to the one beside the program), the manual page
checked by man, and the Debian package that cpack makes."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tui  # noqa: E402

INSTALLED = ["bin/zarn", "share/zarn/zarn.HLP", "share/zarn/zarn.INI", "share/man/man1/zarn.1"]


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120, **kw)


class Installed:
    """The build installed into a fresh temporary prefix (short path, so that
    the information screen shows it whole)."""

    def __init__(self, args):
        self.top = tempfile.mkdtemp(prefix="zi-")
        self.prefix = os.path.join(self.top, "p")
        r = run(["cmake", "--install", args.binary_dir, "--prefix", self.prefix])
        assert r.returncode == 0, r.stdout + r.stderr
        self.zarn = os.path.join(self.prefix, "bin", "zarn")

    def path(self, rel):
        return os.path.join(self.prefix, rel)

    def write(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path

    def close(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def test_installed_files_help_and_version(args):
    with Installed(args) as inst:
        for rel in INSTALLED:
            assert os.path.isfile(inst.path(rel)), rel
        assert os.access(inst.zarn, os.X_OK)
        env = dict(os.environ, HOME=os.path.join(inst.top, "home"))
        env.pop("XDG_CONFIG_HOME", None)
        for option in ("-h", "--help"):
            r = run([inst.zarn, option], env=env)
            assert r.returncode == 0, (option, r.returncode)
            assert r.stdout.startswith("Usage: zarn [-FS=NAME] [FILE|PATTERN]...\n"), r.stdout
            # Found from bin/ in ../share/zarn; the configuration places named.
            assert f"  {inst.path('share/zarn/zarn.HLP')} (in use)\n" in r.stdout, r.stdout
            assert f"  {inst.path('bin/zarn.HLP')} (not present)\n" in r.stdout, r.stdout
            assert f"  {env['HOME']}/.config/zarn/zarn.INI (not present)\n" in r.stdout, r.stdout
            assert f"  {inst.path('bin/zarn.INI')} (not present)\n" in r.stdout, r.stdout
        r = run([inst.zarn, "--version"])
        assert (r.returncode, r.stdout) == (0, "zarn 5.03\n"), r


def test_manual_page(args):
    assert shutil.which("man"), "man is needed (Debian package man-db)"
    with Installed(args) as inst:
        page = inst.path("share/man/man1/zarn.1")
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env.update(LANG="C.UTF-8", MANWIDTH="80")
        r = run(["man", "--warnings", "-l", page], env=env)
        assert r.returncode == 0, r.stderr
        assert r.stderr == "", "man --warnings:\n" + r.stderr
        text = r.stdout
        for heading in ("SYNOPSIS", "OPTIONS", "KEYS IN EVERY VIEW", "TEXT VIEW", "HEX VIEW", "CODE VIEW",
                        "EDITORS", "EXIT STATUS", "FILES", "ENVIRONMENT", "TERMINALS"):
            assert f"\n{heading}\n" in text, heading
        # Every option of the usage text is in the page.
        usage = run([inst.zarn, "--help"]).stdout
        options = [w.rstrip(",") for line in usage.splitlines() if line.startswith("  -")
                   for w in line.split()[:2] if w.startswith("-")]
        assert options == ["-FS=NAME", "-h", "--help", "--version"], options
        for option in options:
            assert option in text, option


def test_installed_program_finds_help_and_configuration(args):
    if not tui.have_tmux():
        print("skipped: tmux is not installed")
        return
    with Installed(args) as inst:
        home = os.path.join(inst.top, "h")
        user_ini = inst.write(os.path.join(home, ".config/zarn/zarn.INI"), "[ZarnIni 5.03]\nStartMode = HEX\n")
        beside_ini = inst.write(inst.path("bin/zarn.INI"), "[ZarnIni 5.03]\nStartMode = CODE\n")
        data = inst.write(os.path.join(inst.top, "f.bin"), "MZ" + "A" * 300)
        # The per-user file (HOME, no XDG_CONFIG_HOME) wins over the one beside
        # the program; Alt-H finds the installed help file.
        with tui.Tui(f"env -u XDG_CONFIG_HOME {inst.zarn} {data}", cwd=inst.top, env={"HOME": home}) as t:
            t.wait_for("00000000:  4D 5A 41")  # the Hex view
            tui.press(t, "F1")
            t.wait_for(f"Config:   {user_ini}")
            tui.press(t, "Escape", "M-h")
            t.wait_for("HEX VIEW")
            tui.press(t, "Escape", "F10")
            assert t.wait_exit() == 0
        # XDG_CONFIG_HOME names a directory without the file: the one beside
        # the program is read.
        xdg = os.path.join(inst.top, "x")
        with tui.Tui(f"{inst.zarn} {data}", cwd=inst.top, env={"HOME": home, "XDG_CONFIG_HOME": xdg}) as t:
            t.wait_for(lambda t: " 16 " in t.line(0))  # the Code view's mode in the title
            tui.press(t, "F1")
            t.wait_for(f"Config:   {beside_ini}")
            tui.press(t, "Escape", "F10")
            assert t.wait_exit() == 0


def test_debian_package(args):
    for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps"):
        assert shutil.which(tool), f"{tool} is needed (Debian packages cmake, dpkg, dpkg-dev)"
    out = tempfile.mkdtemp(prefix="zarn-deb-")
    try:
        r = run(["cpack", "--config", os.path.join(args.binary_dir, "CPackConfig.cmake"), "-B", out])
        assert r.returncode == 0, r.stdout + r.stderr
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        assert len(debs) == 1, os.listdir(out)
        deb = os.path.join(out, debs[0])
        fields = run(["dpkg-deb", "--field", deb]).stdout
        field = dict(line.split(": ", 1) for line in fields.splitlines() if ": " in line and not line.startswith(" "))
        assert field["Package"] == "zarn", fields
        assert field["Version"] == "5.03", fields
        depends = [d.split()[0] for d in field["Depends"].split(", ")]
        for lib in ("libc6", "libstdc++6"):
            assert lib in depends, fields
        contents = run(["dpkg-deb", "--contents", deb]).stdout
        names = {line.split()[-1] for line in contents.splitlines()}
        for rel in ["bin/zarn", "share/zarn/zarn.HLP", "share/zarn/zarn.INI", "share/man/man1/zarn.1.gz"]:
            assert f"./usr/{rel}" in names, (rel, contents)
    finally:
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    tui.run_tests([test_installed_files_help_and_version, test_manual_page,
                   test_installed_program_finds_help_and_configuration, test_debian_package])
