#!/usr/bin/python3
"""The real program under a virtual X display finds the virtual ECU and shows it in its status
bar, read the way a screen reader reads it: through the accessibility bus (AT-SPI).

Usage: xvfb_status_bar_test.py BIN_DIR
Exits 77 (skipped) with a message when Xvfb, a session bus, the accessibility bus or the Python
AT-SPI bindings are missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
NO_DISPLAY = 75  # the program could not reach its display: the outer part starts a new one
DISPLAY_ATTEMPTS = 3
ECU_WAIT_S = 45  # search, identification and first keep-alive, on a busy machine
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
STATUS_PANEL = "StatusPanel0"  # first panel: what was found where
SOFTWARE_PANEL = "StatusPanel2"
DEMO_SOFTWARE = "93.04.13"  # software version of the demo installation's ECU


def skip(why):
    print("SKIPPED: " + why)
    sys.exit(SKIPPED)


def start_ecusim(bin_dir, program_dir):
    sim = subprocess.Popen([os.path.join(bin_dir, "ecusim"), "--pty", "--program-dir",
                            program_dir], stdout=subprocess.PIPE, text=True)
    first = sim.stdout.readline().split()
    if len(first) != 2 or first[0] != "PORT":
        sim.kill()
        raise SystemExit("ecusim did not print its port: %r" % first)
    return sim, first[1]


def start_xvfb():
    """A display of its own: Xvfb picks a free number and writes it to the pipe."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        raise SystemExit("Xvfb did not start")
    wait_for_display_socket(number)
    return xvfb, ":" + number


def wait_for_display_socket(number, limit_s=10.0):
    """On a loaded machine the server has named its display before a client can connect."""
    import socket
    path = "/tmp/.X11-unix/X" + number
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            try:
                s.connect(path)
                return
            except OSError:
                time.sleep(0.05)
    raise SystemExit("Xvfb named display :" + number + " but takes no connections")


def find_by_description(node, description, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.description == description:
            return node
        for i in range(node.childCount):
            found = find_by_description(node.getChildAtIndex(i), description, depth + 1)
            if found:
                return found
    except Exception:  # a node that went away while walking the tree
        return None
    return None


def panel_texts(pyatspi):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        status = find_by_description(app, STATUS_PANEL)
        if status:
            software = find_by_description(app, SOFTWARE_PANEL)
            return status.name, software.name if software else ""
    return None, None


def inner(bin_dir, program_dir, port):
    """Runs inside the session bus: accessibility bus, program, then the reading."""
    if not os.access(BUS_LAUNCHER, os.X_OK):
        skip(BUS_LAUNCHER + " missing (Debian package at-spi2-core)")
    # The accessibility bus must be there before the program starts, or Qt does not join it.
    bus = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], stderr=subprocess.DEVNULL)
    time.sleep(1)
    import pyatspi

    env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("QT_QPA_PLATFORM", None)  # the test runner's offscreen platform has no bus
    errors = tempfile.TemporaryFile(mode="w+")
    program = subprocess.Popen([os.path.join(bin_dir, "calstation"), "--program-dir",
                                program_dir, "--port-map", "COM1=" + port], env=env,
                               stderr=errors)
    status = software = None
    try:
        deadline = time.time() + ECU_WAIT_S
        while time.time() < deadline and program.poll() is None:
            status, software = panel_texts(pyatspi)
            if status and "found on COM1" in status and software == DEMO_SOFTWARE:
                break
            time.sleep(1)
        alive = program.poll() is None
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
        bus.terminate()
    errors.seek(0)
    said = errors.read()
    sys.stderr.write(said)
    print("status bar: %r, software: %r" % (status, software))
    if not alive and "could not connect to display" in said:
        print("calstation could not reach display %s" % os.environ.get("DISPLAY"))
        sys.exit(NO_DISPLAY)
    if not alive:
        raise SystemExit("calstation ended by itself (status %s)" % program.returncode)
    if not status or "found on COM1" not in status:
        raise SystemExit("the status bar does not show the ECU found on COM1")
    if software != DEMO_SOFTWARE:
        raise SystemExit("the software panel does not show " + DEMO_SOFTWARE)
    print("PASSED")


def outer(bin_dir):
    for tool in ("Xvfb", "dbus-run-session"):
        if not shutil.which(tool):
            skip(tool + " missing (Debian packages xvfb, dbus)")
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        skip("Python AT-SPI bindings missing (Debian package python3-pyatspi)")
    with tempfile.TemporaryDirectory(prefix="calstation-xvfb-") as program_dir:
        subprocess.run([os.path.join(bin_dir, "ecusim"), "--write-demo", program_dir],
                       check=True, stdout=subprocess.DEVNULL)
        sim, port = start_ecusim(bin_dir, program_dir)
        try:
            # Another X server of the machine going away as this one comes up (a second test
            # run beside this one) can leave the new display unreachable; a fresh one is not.
            for _ in range(DISPLAY_ATTEMPTS):
                code = run_on_new_display(bin_dir, program_dir, port)
                if code != NO_DISPLAY:
                    break
        finally:
            sim.terminate()
            sim.wait()
        sys.exit(code)


def run_on_new_display(bin_dir, program_dir, port):
    xvfb, display = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=display)
        return subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "--inner",
                               bin_dir, program_dir, port], env=env,
                              timeout=ECU_WAIT_S + 60).returncode
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--inner":
        inner(*sys.argv[2:])
    elif len(sys.argv) == 2:
        outer(sys.argv[1])
    else:
        raise SystemExit(__doc__)
