#!/usr/bin/env python3
"""The Debian package as a user meets it: installed with apt from the file,
the installed program started in a map's folder, then the package purged.

    installed.py [--shot-on-failure PNG] PATH/TO/vemora_<version>_<arch>.deb

Needs root (or sudo) for apt, and the X tools of the end-to-end tests. A
package left installed by an earlier run is purged first, so that the file
given is the one tested. Every wait is bounded.
"""

import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import time
import traceback

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness as h  # noqa: E402
from harness import Failure, check, check_equal  # noqa: E402
from scenarios import Vemora, log  # noqa: E402

PACKAGE = "vemora"
PROGRAM = "/usr/bin/vemora"
# What the package must install, beside the directories that hold it.
EXPECTED = {
    PROGRAM,
    "/usr/share/applications/vemora.desktop",
    "/usr/share/metainfo/org.example.vemora.metainfo.xml",
    "/usr/share/icons/hicolor/16x16/apps/vemora.png",
    "/usr/share/icons/hicolor/24x24/apps/vemora.png",
    "/usr/share/icons/hicolor/32x32/apps/vemora.png",
    "/usr/share/icons/hicolor/48x48/apps/vemora.png",
    "/usr/share/icons/hicolor/scalable/apps/vemora.svg",
    "/usr/share/man/man1/vemora.1.gz",
    "/usr/share/doc/vemora/copyright",
    "/usr/share/doc/vemora/changelog.gz",
}
APT_TIMEOUT = 600
# Two runs of this test on one machine would install and purge under each other.
LOCK_FILE = "/run/lock/vemora-package-test.lock"


def as_root(argv):
    return argv if os.geteuid() == 0 else ["sudo"] + argv


def run(argv, timeout=60, ok_codes=(0,)):
    r = subprocess.run(argv, capture_output=True, text=True, timeout=timeout)
    if r.returncode not in ok_codes:
        raise Failure(f"{' '.join(argv)} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return r


def apt_get(*args):
    # Waits (bounded) for a dpkg lock held by anyone else instead of failing.
    return run(as_root(["env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-q", "-y",
                        "-o", f"DPkg::Lock::Timeout={APT_TIMEOUT // 2}", *args]),
               timeout=APT_TIMEOUT)


def package_status():
    """dpkg's two-letter state of the package, or None when dpkg has no record."""
    r = run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", PACKAGE], ok_codes=(0, 1))
    return (r.stdout.strip() or None) if r.returncode == 0 else None


def purge():
    apt_get("purge", PACKAGE)


def lock(timeout=900):
    f = open(LOCK_FILE, "w")
    h.wait_until(lambda: _try_lock(f), timeout, "another run of the package test", interval=1)
    return f


def _try_lock(f):
    try:
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False


def check_installed(listed):
    check_equal(package_status(), "ii", "package state after installing")
    missing = sorted(p for p in EXPECTED if p not in listed or not os.path.isfile(p))
    check(not missing, f"not installed: {missing}")
    check(os.access(PROGRAM, os.X_OK), f"{PROGRAM} is not executable")
    # The menu entry starts the installed program by name, found on the PATH.
    with open("/usr/share/applications/vemora.desktop", encoding="utf-8") as f:
        entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    command = entry.get("Exec", "").split()
    check(command and shutil.which(command[0], path="/usr/local/bin:/usr/bin:/bin") == PROGRAM,
          f"the desktop entry does not start {PROGRAM}: Exec={entry.get('Exec')!r}")


def run_installed_program(s):
    """The installed program in a folder holding a small map: its window,
    caption and map, then closed as a user does."""
    mw, mh = 200, 120
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), mw, mh)
    app = Vemora(s, PROGRAM)
    app.start()
    app.wait_main()
    check_equal(app.caption(), "Vemora", "caption at start")
    # Desktops find a window's entry (and so its icon in the task list) by
    # its class, which must name the desktop entry.
    wm_class = s.x("xprop", "-id", str(app.main), "-notype", "WM_CLASS")
    check('"vemora"' in wm_class, f"the window's class does not name vemora.desktop: {wm_class}")

    shot = app.locate()
    ox, oy = app.origin
    # The map unscaled at the surface's top-left, white beyond it (580 x 340
    # surface pixels fit in the scroll box beside its scroll bars).
    bad = []
    for y in range(340):
        for x in range(580):
            got = shot.pixel(ox + x, oy + y)
            want = h.code_colour(x, y) if x < mw and y < mh else (255, 255, 255)
            if got != want:
                bad.append(((x, y), got, want))
    check(not bad, f"{len(bad)} surface pixels differ from the map, first: {bad[:5]}")
    app.close()  # checks exit code 0


def check_removed(listed):
    check(package_status() in (None, "un", "pn"),
          f"dpkg still knows the package after the purge: {package_status()!r}")
    left = [p for p in listed if os.path.lexists(p)]
    files = [p for p in left if os.path.islink(p) or not os.path.isdir(p)]
    check(not files, f"files of the package left after the purge: {files}")
    # dpkg keeps a directory that another package owns or that still holds
    # something else; an empty directory nobody owns is the package's leftover.
    dirs = [p for p in left if not os.listdir(p)]
    if dirs:
        r = run(["dpkg-query", "-S", *dirs], ok_codes=(0, 1))
        owned = {line.rsplit(": ", 1)[1] for line in r.stdout.splitlines() if ": " in line}
        stray = [d for d in dirs if d not in owned]
        check(not stray, f"empty directories of the package left after the purge: {stray}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("deb", help="the package file")
    parser.add_argument("--shot-on-failure", help="write a screenshot here when the run fails")
    args = parser.parse_args()
    deb = os.path.abspath(args.deb)
    if not os.path.isfile(deb):
        print(f"no package file: {deb}", file=sys.stderr)
        return 2

    started = time.monotonic()
    session = None
    listed = None
    try:
        with lock():
            try:
                if package_status() is not None:
                    log(f"purging the {PACKAGE} package an earlier run left")
                    purge()
                log(f"installing {os.path.basename(deb)} with apt")
                apt_get("install", deb)
                listed = [p for p in run(["dpkg", "-L", PACKAGE]).stdout.splitlines()
                          if p.startswith("/") and p != "/."]
                check_installed(listed)

                log(f"starting {PROGRAM}")
                session = h.Session()
                run_installed_program(session)
                session.close()
                session = None
            except Exception:
                if session is not None:
                    output = session.app_output()
                    if output:
                        print("--- program output ---\n" + output, file=sys.stderr)
                if session is not None and args.shot_on_failure:
                    session.save_shot(args.shot_on_failure)
                raise
            finally:
                if session is not None:
                    session.close()
                # Never leave the package behind, whatever happened above.
                if package_status() is not None:
                    log(f"purging {PACKAGE}")
                    purge()
            check_removed(listed)
    except Exception:
        traceback.print_exc()
        print(f"FAILED: installed package after {time.monotonic() - started:.1f} s")
        return 1
    print(f"passed: installed package in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
