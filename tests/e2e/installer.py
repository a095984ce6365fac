#!/usr/bin/env python3
"""The Windows installer as a user and an administrator meet it, under Wine:

    installer.py --setup vemora-<version>-setup.exe --zip vemora-<version>-windows-x64.zip \
                 --defines build.nsh --nsi vemora.nsi --version <version>

In a private Wine prefix, with its own X server:
  1. an older version (an installer made here with makensis from the same
     script, other files and an older version number) installed silently for
     all users, then this version over it: upgraded in place, no uninstall
     between; the files, the Start-menu entry and the entry in the list of
     installed programs where they belong; the .zip holds the same files;
     while the older program runs, the upgrade stops and leaves it whole;
  2. the older installer over this version: refused, exit code 2, nothing
     changed; not silent, with a box first;
  3. Vemora started from its Start-menu entry, on a Map.png in the user's
     folder: its window shows the map; closed, exit code 0;
  4. the silent uninstall as the list of installed programs runs it: nothing
     of the install left, in the files or the registry;
  5. the same for the current user alone (/CurrentUser): an older version in
     the user's own programs folder, upgraded there by a plain /S, and
     removed by the uninstaller run as it runs itself (a copy in a temporary
     folder, _?=<folder>), whose exit code is then its own;
  6. installs for all users and for the current user side by side, each
     removed by its own uninstaller without touching the other;
  7. the setup's pages gone through with the keyboard: "Install just for
     me", then Next to the end.
Every wait is bounded.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zipfile

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness as h  # noqa: E402
from harness import Failure, check, check_equal  # noqa: E402
from scenarios import Vemora, log  # noqa: E402

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Vemora"
INSTALLED_FILES = {"vemora.exe", "LICENSE.txt", "README.txt", "THIRD-PARTY.txt", "Uninstall.exe"}
# The .zip holds the installed files but the uninstaller.
ZIP_FILES = INSTALLED_FILES - {"Uninstall.exe"}
WINE_TIMEOUT = 120
# An older install marks its entry with this; an uninstall would remove it.
MARKER = "LeftByTheOlderInstall"
ROOTS = {"all": "HKLM", "user": "HKCU"}


def version_tuple(text):
    return tuple(int(p) for p in text.split("."))


def older_version(version):
    """A version number below the given one: its last non-zero part less one,
    then 99 (1.0 -> 0.99, 1.2.3 -> 1.2.2.99)."""
    parts = list(version_tuple(version))
    i = max(i for i, p in enumerate(parts) if p > 0)
    older = ".".join(str(p) for p in parts[:i] + [parts[i] - 1, 99])
    assert version_tuple(older) < version_tuple(version)
    return older


def read_defines(path):
    """The !define NAME "value" lines of the build's defines file."""
    with open(path, encoding="utf-8") as f:
        return dict(re.findall(r'^!define\s+(?:/ifndef\s+)?(\w+)\s+"(.*)"\s*$', f.read(), re.M))


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def parse_lnk(blob):
    """Target, working folder and icon of a shell link (.lnk) file."""
    check(blob[:4] == b"\x4c\0\0\0", "not a shell link")
    flags, = struct.unpack_from("<I", blob, 0x14)
    icon_index, = struct.unpack_from("<i", blob, 0x38)
    at = 0x4C
    if flags & 0x1:  # an item ID list
        at += 2 + struct.unpack_from("<H", blob, at)[0]
    target = None
    if flags & 0x2:  # link info: the local path of the target
        size, _, info_flags, _, base = struct.unpack_from("<IIIII", blob, at)
        if info_flags & 1:  # in the ANSI code page; the paths here are ASCII
            end = blob.index(b"\0", at + base)
            target = blob[at + base:end].decode("latin-1")
        at += size
    unicode = bool(flags & 0x80)
    strings = {}
    for bit, name in ((0x4, "description"), (0x8, "relative"), (0x10, "workdir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count, = struct.unpack_from("<H", blob, at)
            at += 2
            width = 2 if unicode else 1
            text = blob[at:at + count * width].decode("utf-16-le" if unicode else "latin-1")
            # Some writers count a closing NUL.
            strings[name] = text.rstrip("\0")
            at += count * width
    return {"target": target, "icon_index": icon_index, **strings}


class Wine:
    """A private Wine prefix on the session's display, removed by close()."""

    def __init__(self, session):
        self.s = session
        self.prefix = tempfile.mkdtemp(prefix="vemora-installer-wine-")
        self.keeper = None
        self.env = dict(session.env, WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
                        # No Mono or Gecko install prompts.
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        try:
            # One server for the whole test: each program then starts at once.
            self.run(["wineserver", "-p"])
            started = time.monotonic()
            self.run(["wineboot", "--init"], timeout=300)
            log(f"Wine prefix ready in {time.monotonic() - started:.1f} s")
            names = ("ProgramFiles", "ProgramData", "LOCALAPPDATA", "APPDATA", "USERPROFILE",
                     "TEMP")
            out = self.wine(["cmd", "/c", "&".join(f"echo %{n}%" for n in names)]).stdout
            self.folders = dict(zip(names, out.splitlines()))
            check(all(re.match(r"^[A-Z]:\\", v) for v in self.folders.values()),
                  f"unexpected folders in the prefix: {self.folders}")
            # A moment after the last program ends, Wine ends the prefix's
            # services, and the next program that needs one of them (the
            # setup's shortcut needs RPC) waits 10 s to start it again. A
            # program that waits for input keeps them up until close().
            self.keeper = subprocess.Popen(["wine", "cmd"], env=self.env, stdin=subprocess.PIPE,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except BaseException:
            self.close()
            raise

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=30)
        if self.keeper is not None:
            self.keeper.stdin.close()
            try:
                self.keeper.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.keeper.kill()
                self.keeper.wait(timeout=10)
        shutil.rmtree(self.prefix, ignore_errors=True)

    def run(self, argv, timeout=WINE_TIMEOUT, ok_codes=(0,), cwd=None):
        # Output to files, not pipes: the server and the services that a
        # program starts live on and would keep a pipe open.
        with tempfile.TemporaryFile() as out:
            r = subprocess.run(argv, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                               timeout=timeout, stdin=subprocess.DEVNULL, cwd=cwd)
            out.seek(0)
            r.stdout = out.read().decode(errors="replace").replace("\r\n", "\n")
        if ok_codes is not None and r.returncode not in ok_codes:
            raise Failure(f"{' '.join(argv)} failed ({r.returncode}):\n{r.stdout}")
        return r

    def wine(self, argv, **kw):
        return self.run(["wine", *argv], **kw)

    def unix(self, windows_path):
        """The prefix's file for a C:\\ path (Wine keeps the names' case)."""
        check(windows_path[:3].upper() == "C:\\", f"not on drive C: {windows_path}")
        return os.path.join(self.prefix, "drive_c", *windows_path[3:].split("\\"))

    def reg_values(self, root, key):
        """{name: (type, text)} of a registry key, or None when it is absent."""
        r = self.wine(["reg", "query", f"{root}\\{key}"], ok_codes=None)
        if r.returncode != 0:
            return None
        values = {}
        for line in r.stdout.splitlines():
            m = re.match(r"^    (\S.*?)    (REG_\w+)    (.*)$", line)
            if m:
                values[m.group(1)] = (m.group(2), m.group(3))
        return values

    def files(self):
        """Every path under drive_c, less the temporary folders (the setup
        unpacks its helpers there, and the uninstaller runs from there)."""
        temp = os.path.normcase(self.unix(self.folders["TEMP"]))
        found = set()
        for top, dirs, names in os.walk(os.path.join(self.prefix, "drive_c")):
            if os.path.normcase(top) == temp:
                dirs[:] = []
                continue
            found.update(os.path.join(top, n) for n in dirs + names)
        return found


class Layout:
    """Where an install for all users or for the current user belongs."""

    def __init__(self, wine, mode):
        f = wine.folders
        self.mode = mode
        self.root = ROOTS[mode]
        self.other_root = ROOTS["user" if mode == "all" else "all"]
        self.instdir = (f["ProgramFiles"] if mode == "all"
                        else f["LOCALAPPDATA"] + r"\Programs") + r"\Vemora"
        self.shortcut = (f["ProgramData"] if mode == "all" else f["APPDATA"]) + \
            r"\Microsoft\Windows\Start Menu\Programs\Vemora.lnk"


class Test:
    def __init__(self, args, session, wine):
        self.args = args
        self.s = session
        self.wine = wine
        self.defines = read_defines(args.defines)
        self.files = {"vemora.exe": read_file(self.defines["PROGRAM"]),
                      "LICENSE.txt": read_file(self.defines["LICENSE_FILE"]),
                      "README.txt": read_file(self.defines["README_FILE"]),
                      "THIRD-PARTY.txt": read_file(self.defines["NOTICES_FILE"])}
        self.old_version = older_version(args.version)
        self.old_setup, self.old_files = self.make_older_setup()

    def make_older_setup(self):
        """The same installer for an older version, with other bytes in each
        file, so that an upgrade shows which files it left."""
        folder = os.path.join(self.s.tmp, "older")
        os.makedirs(folder)
        old = {}
        # Bytes after a program's end are no part of its image: it still runs.
        old["vemora.exe"] = self.files["vemora.exe"] + b"older build\0"
        old["README.txt"] = f"Vemora {self.old_version}\r\n".encode()
        old["LICENSE.txt"] = self.files["LICENSE.txt"] + b"\r\n"
        old["THIRD-PARTY.txt"] = self.files["THIRD-PARTY.txt"] + b"\r\n"
        paths = {}
        for name, data in old.items():
            paths[name] = os.path.join(folder, name)
            with open(paths[name], "wb") as f:
                f.write(data)
        setup = os.path.join(folder, f"vemora-{self.old_version}-setup.exe")
        self.wine.run(["makensis", "-V2", "-INPUTCHARSET", "UTF8",
                       f"-DBUILD_DEFINES={os.path.abspath(self.args.defines)}",
                       f"-DVERSION={self.old_version}", f"-DPROGRAM={paths['vemora.exe']}",
                       f"-DLICENSE_FILE={paths['LICENSE.txt']}",
                       f"-DREADME_FILE={paths['README.txt']}",
                       f"-DNOTICES_FILE={paths['THIRD-PARTY.txt']}", f"-DOUTFILE={setup}",
                       os.path.abspath(self.args.nsi)], timeout=120)
        return setup, old

    def install(self, setup, *options, expect_code=0):
        r = self.wine.wine([setup, "/S", *options], ok_codes=None)
        check_equal(r.returncode, expect_code,
                    f"exit code of {os.path.basename(setup)} /S {' '.join(options)}")

    # -- checks -------------------------------------------------------------

    def check_installed(self, where, version, files, alone=True):
        """The files, the Start-menu entry and the list entry of an install
        (alone: with no install in the other mode beside it)."""
        instdir = self.wine.unix(where.instdir)
        check(os.path.isdir(instdir), f"no folder {where.instdir}")
        check_equal(set(os.listdir(instdir)), INSTALLED_FILES, f"files in {where.instdir}")
        for name, data in files.items():
            check(read_file(os.path.join(instdir, name)) == data,
                  f"{name} in {where.instdir} is not the one of version {version}")

        shortcut = self.wine.unix(where.shortcut)
        check(os.path.isfile(shortcut), f"no Start-menu entry {where.shortcut}")
        link = parse_lnk(read_file(shortcut))
        exe = where.instdir + r"\vemora.exe"
        check_equal((link["target"] or "").lower(), exe.lower(), "the Start-menu entry's target")
        check_equal(link.get("icon", "").lower(), exe.lower(), "the Start-menu entry's icon file")
        check_equal(link["icon_index"], 0, "the Start-menu entry's icon index")
        check_equal(link.get("workdir"), "%USERPROFILE%", "the Start-menu entry's Start in")

        values = self.wine.reg_values(where.root, UNINSTALL_KEY)
        check(values is not None, f"no {where.root}\\{UNINSTALL_KEY}")
        size_kb = sum(os.path.getsize(os.path.join(instdir, n)) for n in INSTALLED_FILES) // 1024
        uninstaller = where.instdir + r"\Uninstall.exe"
        expected = {
            "DisplayName": ("REG_SZ", "Vemora"),
            "DisplayVersion": ("REG_SZ", version),
            "Publisher": ("REG_SZ", self.defines["PUBLISHER"]),
            "URLInfoAbout": ("REG_SZ", self.defines["HOMEPAGE"]),
            "DisplayIcon": ("REG_SZ", exe + ",0"),
            "EstimatedSize": ("REG_DWORD", f"0x{size_kb:x}"),
            "InstallLocation": ("REG_SZ", where.instdir),
            "UninstallString": ("REG_SZ", f'"{uninstaller}"'),
            "QuietUninstallString": ("REG_SZ", f'"{uninstaller}" /S'),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        }
        got = {k: v for k, v in values.items() if k != MARKER}
        check_equal(got, expected, f"values of {where.root}\\{UNINSTALL_KEY}")
        if alone:
            check(self.wine.reg_values(where.other_root, UNINSTALL_KEY) is None,
                  f"an entry in {where.other_root} too, for an install into {where.root}")
        return values

    def check_zip(self):
        with zipfile.ZipFile(self.args.zip) as z:
            names = [n for n in z.namelist() if not n.endswith("/")]
            top = {n.split("/", 1)[0] for n in z.namelist()}
            check(len(top) == 1, f"the .zip has more than one top folder: {sorted(top)}")
            inside = {n.split("/", 1)[1] for n in names}
            check_equal(inside, ZIP_FILES, "files in the .zip")
            for name in names:
                base = name.split("/", 1)[1]
                check(z.read(name) == self.files[base], f"{name} in the .zip is not the installed one")

    def mark_entry(self, where):
        self.wine.wine(["reg", "add", f"{where.root}\\{UNINSTALL_KEY}", "/v", MARKER,
                        "/t", "REG_SZ", "/d", "yes", "/f"])

    def check_removed(self, before):
        left = sorted(self.wine.files() - before)
        check(not left, f"left after the uninstall: {left}")
        for root in ROOTS.values():
            check(self.wine.reg_values(root, UNINSTALL_KEY) is None,
                  f"{root}\\{UNINSTALL_KEY} left after the uninstall")

    # -- what a user does -----------------------------------------------------

    def upgrade(self, where, plain_options):
        """The older version, then this one over it."""
        before = self.wine.files()
        log(f"installing version {self.old_version} ({where.mode})")
        self.install(self.old_setup, *(() if where.mode == "all" else ("/CurrentUser",)))
        self.check_installed(where, self.old_version, self.old_files)
        self.mark_entry(where)
        if where.mode == "all":
            self.refuse_while_running(where)

        log(f"installing version {self.args.version} over it (/S {' '.join(plain_options)})")
        self.install(self.args.setup, *plain_options)
        values = self.check_installed(where, self.args.version, self.files)
        check(MARKER in values, "the older install's entry was removed: an uninstall ran")
        return before

    def refuse_while_running(self, where):
        """While the older Vemora runs, its program cannot be replaced: the
        setup stops with an error and leaves the older install whole."""
        h.write_coded_map(os.path.join(self.s.workdir, "Map.png"), 64, 64)
        log("installing over the older version while it runs")
        program = subprocess.Popen(["wine", where.instdir + r"\vemora.exe"], env=self.wine.env,
                                   cwd=self.s.workdir, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            main = h.wait_until(lambda: self.s.windows("^Vemora$"), 30,
                                "the older Vemora's window")[0]
            r = self.wine.wine([self.args.setup, "/S"], ok_codes=None)
            check(r.returncode != 0, "the setup ended well while the older program ran")
            self.check_installed(where, self.old_version, self.old_files)
            self.s.key("alt+F4", win=main)
            check_equal(program.wait(timeout=20), 0, "the older Vemora's exit code")
        finally:
            if program.poll() is None:
                program.kill()
                program.wait(timeout=10)

    def refuse_older(self, where, interactive=False):
        log(f"the installer of version {self.old_version} over version {self.args.version}")
        self.install(self.old_setup, expect_code=2)
        self.install(self.old_setup, "/CurrentUser", expect_code=2)
        if interactive:
            # Not silent, it says so in a box, and ends when the box is closed.
            setup = subprocess.Popen(["wine", self.old_setup], env=self.wine.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            try:
                box = h.wait_until(lambda: self.s.windows("^Vemora Setup$"), 30,
                                   "the setup's box saying a newer version is installed")[0]
                self.s.key("Return", win=box)
                code = setup.wait(timeout=30)
            finally:
                if setup.poll() is None:
                    setup.kill()
                    setup.wait(timeout=10)
            check_equal(code, 2, "exit code of the older setup after its box")
        self.check_installed(where, self.args.version, self.files)

    def run_from_start_menu(self, where):
        """Vemora started through its Start-menu entry by the shell, on a map in
        the user's folder (the entry's Start in). The shell hands the link's
        program over and returns, so the window is what shows that it runs."""
        mw, mh = 200, 120
        map_png = os.path.join(self.wine.unix(self.wine.folders["USERPROFILE"]), "Map.png")
        h.write_coded_map(map_png, mw, mh)
        log("starting Vemora from its Start-menu entry")
        s = self.s
        try:
            self.wine.wine(["start", "/unix", self.wine.unix(where.shortcut)])
            app = Vemora(s, None)
            app.wait_main()
            check_equal(app.caption(), "Vemora", "caption at start")
            check(not s.dialogs(), f"a box beside the main window: {s.dialogs()}")
            shot = app.locate()
            ox, oy = app.origin
            bad = [(x, y) for y in range(0, mh, 7) for x in range(0, mw, 7)
                   if shot.pixel(ox + x, oy + y) != h.code_colour(x, y)]
            check(not bad, f"{len(bad)} map pixels differ, first: {bad[:5]}")
            # Closed as a user does; the files must be free for the uninstall.
            s.key("alt+F4", win=app.main)
            s.wait_gone(app.main, 10, "the main window to close")
        finally:
            os.remove(map_png)

    def uninstall_as_listed(self, where):
        """The entry's QuietUninstallString, as the system runs it: the
        uninstaller copies itself away and returns at once, so the test waits
        (bounded) for the install to be gone."""
        command = self.wine.reg_values(where.root, UNINSTALL_KEY)["QuietUninstallString"][1]
        m = re.match(r'^"([^"]+)" (.*)$', command)
        check(m, f"unexpected QuietUninstallString {command!r}")
        log(f"uninstalling: {command}")
        self.wine.wine([m.group(1), *m.group(2).split()])
        h.wait_until(lambda: self.wine.reg_values(where.root, UNINSTALL_KEY) is None,
                     60, "the uninstaller to remove the entry", interval=0.5)

    def uninstall_from_copy(self, where):
        """The uninstaller as it runs itself: from a copy, told the folder
        with _?=, so its own exit code comes back."""
        copy_dir = self.wine.folders["TEMP"] + r"\vemora-uninstall-test"
        os.makedirs(self.wine.unix(copy_dir))
        copy = copy_dir + r"\Uninstall.exe"
        shutil.copyfile(self.wine.unix(where.instdir + r"\Uninstall.exe"), self.wine.unix(copy))
        log(f"uninstalling with {copy} /S _?={where.instdir}")
        r = self.wine.wine([copy, "/S", f"_?={where.instdir}"], ok_codes=None)
        check_equal(r.returncode, 0, "the uninstaller's exit code")
        shutil.rmtree(self.wine.unix(copy_dir))

    def side_by_side(self, everyone, me):
        """This version for all users and for the current user at once: each
        uninstaller removes its own install and leaves the other alone."""
        before = self.wine.files()
        log("installing for all users, then for the current user beside it")
        self.install(self.args.setup)
        self.install(self.args.setup, "/CurrentUser")
        self.check_installed(everyone, self.args.version, self.files, alone=False)
        self.check_installed(me, self.args.version, self.files, alone=False)
        self.uninstall_as_listed(me)
        for path in (me.instdir, me.shortcut):
            check(not os.path.lexists(self.wine.unix(path)), f"{path} left after its uninstall")
        self.check_installed(everyone, self.args.version, self.files)
        self.uninstall_as_listed(everyone)
        self.check_removed(before)

    def guided_install_for_me(self, me):
        """The setup's pages, as a user goes through them with the keyboard:
        "Install just for me" chosen on the first, then Next, Next, Install and
        Finish."""
        before = self.wine.files()
        log("the setup's pages: installing just for me")
        setup = subprocess.Popen(["wine", self.args.setup], env=self.wine.env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            win = h.wait_until(lambda: self.s.windows("^Vemora Setup"), 30,
                               "the setup's window")[0]
            area = self.s.geometry(win)

            def page_after(previous):
                """The window's picture once it has changed from previous and
                holds still: the next page, shown."""
                last = None

                def shown():
                    nonlocal last
                    shot = self.s.shot().crop_png(*area)
                    done = shot != previous and shot == last
                    last = shot
                    return shot if done else None
                return h.wait_until(shown, 20, "the setup's next page", interval=0.3)

            page = page_after(None)
            # Focus starts on Next; two Tabs reach the chosen mode, Down the other one.
            self.s.key("Tab", "Tab", "Down", win=win)
            page = page_after(page)
            for _ in ("users", "licence"):
                self.s.key("Return", win=win)
                page = page_after(page)
            self.s.key("Return", win=win)  # Install
            h.wait_until(lambda: self.wine.reg_values(me.root, UNINSTALL_KEY), 30,
                         "the install for the current user", interval=0.5)
            page_after(page)
            self.s.key("Return", win=win)  # Finish
            check_equal(setup.wait(timeout=30), 0, "the setup's exit code")
        finally:
            if setup.poll() is None:
                setup.kill()
                setup.wait(timeout=10)
        self.check_installed(me, self.args.version, self.files)
        self.uninstall_as_listed(me)
        self.check_removed(before)

    def run(self):
        everyone = Layout(self.wine, "all")
        me = Layout(self.wine, "user")

        before = self.upgrade(everyone, ())
        self.check_zip()
        self.refuse_older(everyone, interactive=True)
        self.run_from_start_menu(everyone)
        self.uninstall_as_listed(everyone)
        self.check_removed(before)

        # A plain /S by an administrator upgrades the install for the user
        # where it is, instead of adding one for all users.
        before = self.upgrade(me, ())
        self.refuse_older(me)
        self.uninstall_from_copy(me)
        self.check_removed(before)

        self.side_by_side(everyone, me)
        self.guided_install_for_me(me)



def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--setup", required=True, help="vemora-<version>-setup.exe")
    parser.add_argument("--zip", required=True, help="vemora-<version>-windows-x64.zip")
    parser.add_argument("--defines", required=True, help="the build's build.nsh")
    parser.add_argument("--nsi", required=True, help="packaging/windows/vemora.nsi")
    parser.add_argument("--version", required=True, help="the version the installer holds")
    parser.add_argument("--shot-on-failure", help="write a screenshot here when the test fails")
    args = parser.parse_args()

    started = time.monotonic()
    session = wine = None
    try:
        session = h.Session()
        wine = Wine(session)
        Test(args, session, wine).run()
    except Exception:
        traceback.print_exc()
        if session is not None and session.app_log:
            print("--- program output ---\n" + session.app_output(), file=sys.stderr)
        if session is not None and args.shot_on_failure:
            session.save_shot(args.shot_on_failure)
        print(f"FAILED: Windows installer after {time.monotonic() - started:.1f} s")
        return 1
    finally:
        if wine is not None:
            wine.close()
        if session is not None:
            session.close()
    print(f"passed: Windows installer in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
