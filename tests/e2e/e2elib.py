"""Helpers for the end-to-end tests of the real quorvantel binary.

Each test starts its own X server (on a display number of its own, see
_claim_display), runs the program with a private home, data folder and runtime
folder, drives it with xdotool, looks at it through screenshots and reads its
SQLite store directly. Everything a test starts is killed when it ends, also
when it fails or is interrupted.

Waits poll for the expected state (a window mapped or gone, the pointer
where it was sent, the input focus on a window, a tile's colour, a stored
value) with a generous deadline, so a slow machine only makes a test slower,
never red. Fixed pauses remain in two places only:
- Program.move_to pauses 0.1 s between moving the pointer and clicking: the
  X server has the pointer there at once (mousemove --sync), but nothing
  outside the program shows when Qt has handled the motion, and a click that
  comes first can land on the widget the pointer left;
- test_crash.py waits a random time before killing its worker on purpose:
  the moment of the kill is what that test varies.
Screenshots come from Xlib (XGetImage through ctypes): a few milliseconds
each, so polling stays fine-grained.

A test that cannot run here (a tool or library missing, no audio server)
fails with "cannot run: <reason>". With QUORVANTEL_ALLOW_SKIP=1 it exits 77
instead, which ctest reports as skipped; scripts/test never sets it.

QUORVANTEL_E2E_KEEP=1 keeps each test's folders (store, logs, recordings);
a failed test keeps them anyway and says where.
"""

import atexit
import ctypes
import ctypes.util
import math
import os
import random
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77  # ctest SKIP_RETURN_CODE of every e2e test

CAPTION = "Quorvantel verze 1.4b – freeware, šiřte volně"
WINDOW_POS = (256, 237)
WINDOW_SIZE = (1044, 674)

# Tile colours as the screen shows them (RGB).
BUTTON_FACE = (0xEF, 0xEF, 0xEF)
RUNNING = (255, 204, 0)
MINIMUM = (119, 204, 204)
AVERAGE = (153, 204, 51)
MAXIMUM = (204, 255, 0)

# Option column, window coordinates of the widgets' centres.
VYMAZAT = (928 + 41, 64 + 12)
BUDIK = (926 + 8, 110 + 8)
VLASTNI_ZVUK = (926 + 8, 136 + 8)
NAHRAT = (921 + 49, 160 + 12)
PREHRAT = (932 + 36, 190 + 12)
MINBOX = (910 + 10 + 7, 14 + 236 + 8)
PRUBOX = (910 + 10 + 7, 14 + 264 + 8)
MAXBOX = (910 + 10 + 7, 14 + 290 + 8)
ULOZ = (910 + 40 + 18, 14 + 316 + 12)
NAPOVEDA = (934 + 37, 364 + 12)

STORE_ROOT = "Software\\Quorvantel"
KILL_KEY = STORE_ROOT + "\\zabit"
NAME_KEY = STORE_ROOT + "\\jmeno"
ALARM_KEY = STORE_ROOT + "\\budik"
REG_SZ = 1
REG_DWORD = 4


class TestFailure(Exception):
    pass


class Skip(Exception):
    pass


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_mosquitto(work, settings="allow_anonymous true\n"):
    """A mosquitto on a free loopback port with `settings` (configuration
    lines), without persistence; returns the port once it listens."""
    port = free_port()
    config = os.path.join(work, "mosquitto.conf")
    with open(config, "w") as f:
        # As root, mosquitto would drop to its own user and not read its files.
        f.write(f"listener {port} 127.0.0.1\n{settings}persistence false\n"
                f"{'user root' + chr(10) if os.geteuid() == 0 else ''}")
    spawn(["mosquitto", "-c", config], stdout=open(os.path.join(work, "mosquitto.log"), "ab"),
          stderr=subprocess.STDOUT)

    def listening():
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return True
        except OSError:
            return False
    wait_for(listening, "mosquitto to listen", 20)
    return port


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def wait_for(probe, what, timeout=20.0, interval=0.1):
    """Polls `probe` until it returns something true; returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TestFailure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


# --- processes -----------------------------------------------------------

_children = []
_cleanups = []


def _kill_child(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass


def _terminate(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
    _kill_child(proc)


def _cleanup_all():
    while _cleanups:
        func = _cleanups.pop()
        try:
            func()
        except Exception as error:  # cleanup must go on
            print(f"cleanup: {error}", file=sys.stderr)
    while _children:
        _kill_child(_children.pop())


def _on_signal(signum, _frame):
    _cleanup_all()
    os._exit(128 + signum)


atexit.register(_cleanup_all)
signal.signal(signal.SIGTERM, _on_signal)
signal.signal(signal.SIGINT, _on_signal)


def spawn(args, **kwargs):
    """Starts a child in a process group of its own, killed at the end."""
    proc = subprocess.Popen(args, start_new_session=True, **kwargs)
    _children.append(proc)
    return proc


def on_cleanup(func):
    _cleanups.append(func)


_failed = False


def workdir(name):
    """A temporary folder, removed at the end unless the test failed or
    QUORVANTEL_E2E_KEEP is set."""
    path = tempfile.mkdtemp(prefix=f"qv-e2e-{name}-")

    def remove():
        if _failed or os.environ.get("QUORVANTEL_E2E_KEEP"):
            log(f"kept {path}")
        else:
            shutil.rmtree(path, ignore_errors=True)
    on_cleanup(remove)
    return path


def require_tools(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise Skip("missing tools: " + ", ".join(missing))


def _output(args):
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=60).stdout
    except (OSError, subprocess.SubprocessError):
        return ""


def faketime_lib():
    """The path of libfaketime.so.1 (Debian package libfaketime) for this
    machine's architecture; Skip when it is not installed. Looked for in the
    multiarch library folder (gcc -print-multiarch, dpkg-architecture), then
    in the dynamic linker's cache and the package's file list."""
    candidates = []
    for probe in (["gcc", "-print-multiarch"], ["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]):
        triplet = _output(probe).strip()
        if triplet:
            candidates.append(f"/usr/lib/{triplet}/faketime/libfaketime.so.1")
    for line in _output(["ldconfig", "-p"]).splitlines():
        if line.strip().startswith("libfaketime.so.1 ") and "=>" in line:
            candidates.append(line.split("=>", 1)[1].strip())
    for line in _output(["dpkg-query", "-L", "libfaketime"]).splitlines():
        if line.endswith("/libfaketime.so.1"):
            candidates.append(line.strip())
    for path in candidates:
        if os.path.isfile(path):
            return path
    raise Skip("libfaketime.so.1 not found (package libfaketime; looked at: "
               + (", ".join(dict.fromkeys(candidates)) or "no multiarch folder known") + ")")


# --- screenshots -----------------------------------------------------------

class Image:
    """Pixels as the X server holds them: 32 bits per pixel, blue first (as
    XGetImage gives them on a 24-bit Xvfb screen), or packed RGB."""

    def __init__(self, width, height, data, stride=None, bgrx=False):
        self.width = width
        self.height = height
        self.data = data
        self.bgrx = bgrx
        self.stride = stride or width * (4 if bgrx else 3)

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise TestFailure(f"pixel {x},{y} outside the {self.width}x{self.height} screen")
        if self.bgrx:
            i = y * self.stride + 4 * x
            return (self.data[i + 2], self.data[i + 1], self.data[i])
        i = y * self.stride + 3 * x
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, w, h):
        """A part as packed RGB."""
        if x < 0 or y < 0 or x + w > self.width or y + h > self.height:
            raise TestFailure(f"{w}x{h}+{x}+{y} outside the {self.width}x{self.height} screen")
        rgb = bytearray()
        for row in range(y, y + h):
            if self.bgrx:
                line = self.data[row * self.stride + 4 * x:row * self.stride + 4 * (x + w)]
                out = bytearray(3 * w)
                out[0::3] = line[2::4]
                out[1::3] = line[1::4]
                out[2::3] = line[0::4]
                rgb += out
            else:
                rgb += self.data[row * self.stride + 3 * x:row * self.stride + 3 * (x + w)]
        return Image(w, h, bytes(rgb))

    def difference(self, other, step=1):
        """The share of pixels that differ by more than a little; with
        `step`, of every step-th pixel only."""
        if (self.width, self.height) != (other.width, other.height):
            return 1.0
        a, b = self.crop(0, 0, self.width, self.height).data, other.crop(0, 0, other.width, other.height).data
        differ = 0
        count = 0
        for i in range(0, len(a), 3 * step):
            count += 1
            if abs(a[i] - b[i]) > 24 or abs(a[i + 1] - b[i + 1]) > 24 or abs(a[i + 2] - b[i + 2]) > 24:
                differ += 1
        return differ / max(1, count)

    def save_ppm(self, path):
        whole = self.crop(0, 0, self.width, self.height)
        with open(path, "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            out.write(whole.data)


def parse_pnm(data):
    """Reads a binary PPM (P6) or PGM (P5) with 8-bit samples."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if maxval != 255:
        raise TestFailure(f"unexpected screenshot depth {maxval}")
    pixels = data[pos:]
    if magic == b"P6":
        return Image(width, height, pixels[:3 * width * height])
    if magic == b"P5":
        grey = pixels[:width * height]
        return Image(width, height, bytes(b for g in grey for b in (g, g, g)))
    raise TestFailure(f"unexpected screenshot format {magic!r}")


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
                ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


class ScreenGrabber:
    """Reads the screen through Xlib (XGetImage): a few milliseconds, where
    `import` takes up to seconds on a busy machine. Falls back to `import`
    when libX11 cannot be loaded."""

    def __init__(self, display_name):
        self.display_name = display_name
        self.x11 = None
        try:
            x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
            x11.XOpenDisplay.restype = ctypes.c_void_p
            x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
            x11.XDefaultRootWindow.restype = ctypes.c_ulong
            x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
            x11.XGetImage.restype = ctypes.POINTER(_XImage)
            x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
            x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
            x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
            x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
            self.handle = x11.XOpenDisplay(display_name.encode())
            if self.handle:
                self.x11 = x11
                self.root = x11.XDefaultRootWindow(self.handle)
                self.size = (x11.XDisplayWidth(self.handle, 0), x11.XDisplayHeight(self.handle, 0))
                on_cleanup(self.close)
        except (OSError, AttributeError):
            self.x11 = None

    def close(self):
        if self.x11:
            self.x11.XCloseDisplay(self.handle)
            self.x11 = None

    def grab(self):
        if self.x11 is None:
            data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                                  env=dict(os.environ, DISPLAY=self.display_name),
                                  capture_output=True, timeout=60, check=True).stdout
            return parse_pnm(data)
        all_planes = (1 << 64) - 1
        image = self.x11.XGetImage(self.handle, self.root, 0, 0, self.size[0], self.size[1], all_planes, 2)
        if not image:
            raise TestFailure("XGetImage failed")
        try:
            xi = image.contents
            if xi.bits_per_pixel != 32 or xi.byte_order != 0:
                raise TestFailure(f"unexpected screen format: {xi.bits_per_pixel} bpp, order {xi.byte_order}")
            data = ctypes.string_at(xi.data, xi.bytes_per_line * xi.height)
            return Image(xi.width, xi.height, data, xi.bytes_per_line, bgrx=True)
        finally:
            image.contents.destroy_image(ctypes.cast(image, ctypes.c_void_p))


def close_to(colour, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


# --- the X server ------------------------------------------------------------

def _claim_display():
    """A display number no X server uses, claimed for this test alone.

    Xvfb's own choice (-displayfd alone) starts at :0 and judges a number free
    by its lock file; on machines where lock files go missing, two servers
    started at once can end up sharing one number, and the later one takes
    the socket from the earlier. So the tests pick a number far above the
    usual ones, with no socket in /tmp/.X11-unix, and hold a claim file of
    their own (made with O_EXCL) while the server runs."""
    rng = random.Random()
    for _ in range(200):
        number = rng.randrange(200, 60000)
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        claim = f"/tmp/.quorvantel-e2e-display-{number}"
        try:
            fd = os.open(claim, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
        except FileExistsError:
            continue
        os.write(fd, str(os.getpid()).encode())
        os.close(fd)
        on_cleanup(lambda path=claim: os.path.exists(path) and os.unlink(path))
        return number
    raise TestFailure("no free display number found")


class Display:
    def __init__(self, work):
        self.work = work
        for attempt in range(5):
            number = _claim_display()
            if self._start(number):
                break
            log(f"Xvfb could not take display :{number}, trying another")
        else:
            raise TestFailure("Xvfb did not start (see xvfb.log)")
        self.name = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.name)
        self.grabber = None
        info = self.run("xwininfo", "-root")
        self.root = int(info.split("Window id:")[1].split()[0], 16)
        log(f"Xvfb on display {self.name}")

    def _start(self, number):
        """Starts Xvfb on `number`; False when it exits at once."""
        read_fd, write_fd = os.pipe()
        # -displayfd with a fixed number: the server writes it once it takes
        # clients. -noreset: by default the server resets when its last
        # client leaves, and a client connecting during the reset is refused
        # (the program would exit: "could not connect to display").
        self.proc = spawn(["Xvfb", f":{number}", "-displayfd", str(write_fd), "-noreset", "-screen", "0",
                           "1600x1000x24", "-nolisten", "tcp"], pass_fds=(write_fd,),
                          stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "xvfb.log"), "ab"))
        os.close(write_fd)
        # Ended with SIGTERM first, so it removes its socket.
        on_cleanup(lambda proc=self.proc: _terminate(proc))
        reported = b""
        deadline = time.monotonic() + 30
        os.set_blocking(read_fd, False)
        try:
            while not reported.endswith(b"\n"):
                if self.proc.poll() is not None:
                    return False
                if time.monotonic() > deadline:
                    raise TestFailure("Xvfb reported no display within 30 s")
                try:
                    chunk = os.read(read_fd, 64)
                    if chunk:
                        reported += chunk
                        continue
                except BlockingIOError:
                    pass
                time.sleep(0.05)
        finally:
            os.close(read_fd)
        return reported.strip() == str(number).encode()

    def run(self, *args, check_rc=True, timeout=30):
        result = subprocess.run(args, env=self.env, capture_output=True, timeout=timeout)
        if check_rc and result.returncode != 0:
            raise TestFailure(f"{' '.join(args)} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    def xdotool(self, *args, check_rc=True):
        return self.run("xdotool", *[str(a) for a in args], check_rc=check_rc)

    def search(self, *criteria):
        out = self.xdotool("search", *criteria, check_rc=False)
        return [int(w) for w in out.split()]

    def screenshot(self):
        if self.grabber is None:
            self.grabber = ScreenGrabber(self.name)
        return self.grabber.grab()

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))

    def key(self, *keys):
        # One call each: the X server queues the events in order, and Qt
        # handles them in that order.
        for k in keys:
            self.xdotool("key", k)

    def focused(self):
        """The window that has the input focus, or None."""
        out = self.xdotool("getwindowfocus", check_rc=False).strip()
        return int(out) if out.isdigit() else None

    def wait_focus(self, window, what=None, timeout=20):
        """Waits until `window` has the input focus."""
        wait_for(lambda: self.focused() == window, what or f"window {window} to have the input focus", timeout)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", text)


# --- the program ---------------------------------------------------------------

def slot_origin(slot):
    return (8 + 127 * (slot % 7), 10 + 83 * (slot // 7))


def slot_centre(slot):
    x, y = slot_origin(slot)
    return (x + 63, y + 41)


# Points of a tile where no caption or label is drawn (tile coordinates).
TILE_PROBES = ((120, 40), (7, 40), (120, 74))


class Program:
    """One run of the program on a store in `home`."""

    def __init__(self, display, binary, home, extra_env=None, label="app", prefix=(), args=()):
        self.display = display
        self.home = home
        self.label = label
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.chmod(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS",
                            "QT_QPA_PLATFORM", "PULSE_SERVER", "LD_PRELOAD", "FAKETIME")}
        env.update(DISPLAY=display.name, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_RUNTIME_DIR=runtime, TZ="Europe/Prague", LC_ALL="C.UTF-8",
                   QT_QPA_PLATFORM="xcb",
                   # No session bus unless a test brings one: without this
                   # the program would autolaunch a dbus-daemon that outlives it.
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(runtime, "no-bus"))
        env.update(extra_env or {})
        self.env = env
        self.log_path = os.path.join(home, f"{label}.log")
        # `prefix` runs it through another program that execs it (setpriv).
        self.proc = spawn([*prefix, binary, *args], cwd=home, env=env, stdin=subprocess.DEVNULL,
                          stdout=open(self.log_path, "ab"), stderr=subprocess.STDOUT)
        self.window = None
        self._origin = None

    def mapped_files(self):
        """The files the process has mapped (its libraries and modules)."""
        with open(f"/proc/{self.proc.pid}/maps") as maps:
            return {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}

    @property
    def store_path(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "Quorvantel", "registr.sqlite")

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def alive(self):
        return self.proc.poll() is None

    def find_window(self, timeout=30):
        """Waits for the program's main window to be mapped."""
        def probe():
            if not self.alive():
                raise TestFailure(f"{self.label}: program exited with {self.proc.returncode} before its window "
                                  f"showed; its output ({self.log_path}):\n{self.output()}")
            for w in self.display.search("--all", "--onlyvisible", "--pid", self.proc.pid, "--name", "^Quorvantel verze"):
                return w
            return None
        self.window = wait_for(probe, "the program's window", timeout)
        return self.window

    def dialogs(self):
        """Visible top-level windows of this program other than the main window."""
        if self.window is None:
            raise TestFailure("dialogs() before the main window is known")
        found = []
        for w in self.display.search("--all", "--onlyvisible", "--pid", self.proc.pid, "--name", ""):
            if w not in (self.window, self.display.root):
                found.append(w)
        return found

    def window_origin(self):
        # Without a window manager the window stays where it was placed.
        if self._origin is None:
            x, y, _, _ = self.display.geometry(self.window)
            self._origin = (x, y)
        return self._origin

    def move_to(self, x, y):
        # "mousemove --sync" waits for the pointer to move, which never
        # happens when it is there already.
        ox, oy = self.window_origin()
        target = (ox + x, oy + y)
        if self.pointer() != target:
            self.display.xdotool("mousemove", "--sync", "--window", self.window, x, y)
            wait_for(lambda: self.pointer() == target, f"the pointer to reach {target}", 10, interval=0.02)
        # Qt must have handled the motion before a click (see the top).
        time.sleep(0.1)

    def pointer(self):
        """Where the pointer is, in screen coordinates."""
        out = self.display.xdotool("getmouselocation", "--shell")
        here = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return (int(here["X"]), int(here["Y"]))

    def click(self, x, y, button=1):
        self.move_to(x, y)
        self.display.xdotool("click", button)

    def park_mouse(self):
        """Moves the pointer off the tiles, so no hover edge is drawn."""
        self.move_to(1030, 660)

    def click_slot(self, slot, button=1):
        self.click(*slot_centre(slot), button=button)
        if button == 1:
            self.park_mouse()

    def screen_point(self, x, y):
        ox, oy = self.window_origin()
        return ox + x, oy + y

    def pixel(self, x, y, shot=None):
        shot = shot or self.display.screenshot()
        return shot.pixel(*self.screen_point(x, y))

    def crop(self, x, y, w, h, shot=None):
        """A part of the window (window coordinates)."""
        shot = shot or self.display.screenshot()
        sx, sy = self.screen_point(x, y)
        return shot.crop(sx, sy, w, h)

    def tile_colour(self, slot, shot=None):
        """The colour shown by most probe points of the tile."""
        shot = shot or self.display.screenshot()
        ox, oy = self.window_origin()
        tx, ty = slot_origin(slot)
        colours = [shot.pixel(ox + tx + px, oy + ty + py) for px, py in TILE_PROBES]
        best = max(colours, key=colours.count)
        return best

    def wait_tile(self, slot, colour, what=None, timeout=20):
        def probe():
            return close_to(self.tile_colour(slot), colour)
        wait_for(probe, what or f"tile {slot} to show {colour}", timeout, interval=0.05)

    def popup_menu(self, timeout=10):
        """Waits for a popup menu of this program: a new top-level window
        besides the main one (Qt names it after the application)."""
        def probe():
            others = self.dialogs()
            return others[0] if others else None
        return wait_for(probe, "the tile's popup menu", timeout)

    def menu_choose(self, slot, index, at=(63, 41)):
        """Opens the tile's popup menu by a right click at `at` (tile
        coordinates) and chooses item `index` (0 Upravit, 1 Uložit,
        2 Původní)."""
        tx, ty = slot_origin(slot)
        self.click(tx + at[0], ty + at[1], button=3)
        menu = self.popup_menu()
        for _ in range(index + 1):
            self.display.key("Down")
        self.display.key("Return")
        wait_for(lambda: menu not in self.dialogs(), "the popup menu to close", 10)

    def wait_dialog(self, timeout=30):
        """Waits for a window of this program besides the main one (a message
        box) and returns it."""
        return wait_for(lambda: (self.dialogs() or [None])[0], "a message box", timeout)

    def close_dialog(self, dialog):
        """Closes a message box with Return and waits until it is gone."""
        for _ in range(3):
            self.display.key("Return")
            try:
                wait_for(lambda: dialog not in self.dialogs(), "the message box to close", 5)
                return
            except TestFailure:
                continue
        raise TestFailure("the message box does not close on Return")

    def kill(self, sig=signal.SIGKILL):
        if self.alive():
            os.killpg(self.proc.pid, sig)
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"program did not end after signal {sig}")

    def close_window(self, timeout=15):
        """Closes the window as a window manager's close button does
        (WM_DELETE_WINDOW) and returns the program's exit status."""
        send_delete_window(self.display.name, self.window)
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"{self.label}: program still running {timeout} s after its window was closed")

    def close(self):
        """Ends the program (SIGTERM); it must still be running."""
        check(self.alive(), f"{self.label}: program ended by itself with {self.proc.returncode}")
        self.kill(signal.SIGTERM)


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def send_delete_window(display_name, window):
    """Sends WM_DELETE_WINDOW to `window`, as a window manager does when its
    close button is pressed."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    handle = x11.XOpenDisplay(display_name.encode())
    if not handle:
        raise TestFailure(f"cannot open display {display_name}")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(handle, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(handle, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(handle, window, 0, 0, ctypes.byref(event))
        x11.XFlush(handle)
    finally:
        x11.XCloseDisplay(handle)


def program_binary():
    binary = os.environ.get("QUORVANTEL_BINARY") or (sys.argv[1] if len(sys.argv) > 1 else "")
    if not binary or not os.access(binary, os.X_OK):
        raise TestFailure(f"no quorvantel binary given (argument or QUORVANTEL_BINARY): {binary!r}")
    return os.path.abspath(binary)


# --- the store -------------------------------------------------------------------

def read_store(path):
    """All values as {(key, name): (type, bytes)}, keys lower-cased as the
    program compares them without regard to case."""
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=30)
    try:
        rows = db.execute("SELECT key, name, type, data FROM reg_value").fetchall()
    finally:
        db.close()
    return {(k.lower(), n.lower()): (t, bytes(d)) for k, n, t, d in rows}


def integrity(path):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=30)
    try:
        return [r[0] for r in db.execute("PRAGMA integrity_check").fetchall()]
    finally:
        db.close()


def stored_dword(values, key, name):
    entry = values.get((key.lower(), str(name).lower()))
    if entry is None:
        return None
    check(entry[0] == REG_DWORD and len(entry[1]) == 4, f"{key}\\{name} is not a DWORD: {entry}")
    return struct.unpack("<I", entry[1])[0]


def stored_text(values, key, name):
    entry = values.get((key.lower(), str(name).lower()))
    if entry is None:
        return None
    check(entry[0] == REG_SZ and entry[1].endswith(b"\0"), f"{key}\\{name} is not an SZ: {entry}")
    return entry[1][:-1].decode("utf-8")


def plant_store(path, values, keys=()):
    """Writes a store the program will take as current, with extra raw values
    {(key, name): (type, bytes)}."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    db = sqlite3.connect(path)
    db.executescript(
        "CREATE TABLE IF NOT EXISTS reg_key (path TEXT PRIMARY KEY COLLATE NOCASE) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS reg_value (key TEXT NOT NULL COLLATE NOCASE,"
        " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,"
        " PRIMARY KEY (key, name)) WITHOUT ROWID;")
    all_keys = {"Software", STORE_ROOT, *keys, *(k for k, _ in values)}
    for key in all_keys:
        db.execute("INSERT OR IGNORE INTO reg_key VALUES (?)", (key,))
    merged = {(STORE_ROOT, "verze"): (REG_DWORD, struct.pack("<I", 14))}
    merged.update(values)
    for (key, name), (kind, data) in merged.items():
        db.execute("INSERT OR REPLACE INTO reg_value VALUES (?,?,?,?)", (key, name, kind, data))
    db.commit()
    db.close()


def sz(text):
    return (REG_SZ, text.encode("utf-8") + b"\0")


def dword(value):
    return (REG_DWORD, struct.pack("<I", value & 0xFFFFFFFF))


# --- audio analysis -------------------------------------------------------------------

def read_wav_mono(path):
    """The first channel of a 16-bit PCM WAV file, and its rate."""
    import wave
    import array
    with wave.open(path) as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        check(width == 2, f"{path}: not 16-bit")
        samples = array.array("h", w.readframes(w.getnframes()))
    return samples[0::channels], rate


def left_channel(data):
    """The left channel of s16le stereo bytes (an incomplete frame dropped)."""
    import array
    data = data[:len(data) // 4 * 4]
    samples = array.array("h")
    samples.frombytes(data)
    if sys.byteorder != "little":
        samples.byteswap()
    return samples[0::2]


def read_raw_mono(path):
    """The left channel of an s16le stereo recording."""
    with open(path, "rb") as f:
        return left_channel(f.read())


def sound_spans(samples, rate, threshold=200, gap=0.15):
    """Stretches of sound as (start, end) sample indices; silence shorter
    than `gap` seconds inside a stretch does not split it."""
    spans = []
    block = rate // 100
    max_gap = int(gap * rate / block)
    start = None
    quiet = 0
    for b in range(0, len(samples) // block):
        chunk = samples[b * block:(b + 1) * block]
        loud = max(chunk) > threshold or -min(chunk) > threshold
        if loud:
            if start is None:
                start = b
            quiet = 0
        elif start is not None:
            quiet += 1
            if quiet > max_gap:
                spans.append((start * block, (b - quiet + 1) * block))
                start = None
                quiet = 0
    if start is not None:
        spans.append((start * block, (len(samples) // block - quiet) * block))
    return spans


PULSE_RATE = 44100


class PulseServer:
    """A private PulseAudio server with a null sink at PULSE_RATE, and a
    recorder on its monitor (s16le stereo)."""

    def __init__(self, work):
        require_tools("pulseaudio", "pactl", "parec")
        self.work = work
        self.runtime = os.path.join(work, "runtime")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=work,
                        PULSE_SERVER=f"unix:{self.runtime}/pulse/native")
        self.env.pop("PULSE_SINK", None)
        script = os.path.join(work, "null.pa")
        with open(script, "w") as f:
            f.write("load-module module-native-protocol-unix auth-anonymous=1\n"
                    f"load-module module-null-sink sink_name=test_null rate={PULSE_RATE} channels=2\n"
                    "set-default-sink test_null\n")
        daemon_env = dict(self.env)
        daemon_env.pop("PULSE_SERVER")
        result = subprocess.run(["pulseaudio", "--daemonize=yes", "-n", f"--file={script}", "--exit-idle-time=-1",
                                 "--disallow-exit", "--use-pid-file=yes",
                                 f"--log-target=file:{os.path.join(work, 'pulse.log')}"],
                                env=daemon_env, capture_output=True, timeout=60)
        on_cleanup(self.stop)
        if result.returncode != 0:
            raise Skip("PulseAudio cannot run here: " + (result.stderr.decode(errors="replace").strip()
                                                         or self.log()))
        try:
            wait_for(lambda: subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0,
                     "PulseAudio to answer", 20)
        except TestFailure:
            raise Skip("PulseAudio started but does not answer: " + self.log())
        self.recording = os.path.join(work, "rec.raw")
        self.recorder = spawn(["parec", "--latency-msec=20", "-d", "test_null.monitor", "--format=s16le",
                               f"--rate={PULSE_RATE}", "--channels=2", "--raw"],
                              env=self.env, stdout=open(self.recording, "wb"), stderr=subprocess.DEVNULL)
        # A fresh monitor delivers nothing at first: wait for data.
        wait_for(lambda: os.path.getsize(self.recording) > PULSE_RATE, "the recorder to deliver data", 30)
        log("PulseAudio with a null sink is up and recorded")

    def log(self):
        try:
            with open(os.path.join(self.work, "pulse.log"), errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def size(self):
        return os.path.getsize(self.recording) // 4 * 4

    def samples_from(self, offset):
        with open(self.recording, "rb") as f:
            f.seek(offset)
            return left_channel(f.read())

    def capture(self, action, what, timeout=30):
        """Runs `action` and returns the left channel recorded from then on
        until one sound has ended and a second of silence followed."""
        offset = self.size()
        action()
        def probe():
            samples = self.samples_from(offset)
            spans = sound_spans(samples, PULSE_RATE)
            if spans and len(samples) - spans[-1][1] > PULSE_RATE:
                return samples, spans
            return None
        samples, spans = wait_for(probe, f"{what} in the recording", timeout, 0.2)
        check(len(spans) == 1, f"{what}: {len(spans)} separate sounds recorded: "
                               f"{[(round(a / PULSE_RATE, 2), round(b / PULSE_RATE, 2)) for a, b in spans]}")
        start, end = spans[0]
        log(f"{what}: {(end - start) / PULSE_RATE:.2f} s of sound")
        return samples, start, end

    def stop(self):
        if getattr(self, "recorder", None) is not None and self.recorder.poll() is None:
            self.recorder.kill()
            self.recorder.wait(10)
        subprocess.run(["pulseaudio", "--kill"], env=self.env, capture_output=True, timeout=30)


def correlation(a, b):
    n = min(len(a), len(b))
    if n == 0:
        return 0.0
    sa = sum(a[:n]) / n
    sb = sum(b[:n]) / n
    num = 0.0
    da = 0.0
    db = 0.0
    for x, y in zip(a[:n], b[:n]):
        x -= sa
        y -= sb
        num += x * y
        da += x * x
        db += y * y
    if da == 0 or db == 0:
        return 0.0
    return num / math.sqrt(da * db)


def best_alignment(recording, reference, approx, search):
    """The offset near `approx` where `reference` matches `recording` best,
    and that match's correlation."""
    probe = reference[:2048]
    best = (-2.0, approx)
    for offset in range(max(0, approx - search), approx + search + 1):
        c = correlation(recording[offset:offset + len(probe)], probe)
        if c > best[0]:
            best = (c, offset)
    return best[1], best[0]


def zero_crossing_rate(samples, rate):
    crossings = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
    return crossings * rate / max(1, len(samples)) / 2


def skips_allowed():
    return os.environ.get("QUORVANTEL_ALLOW_SKIP") == "1"


def run_test(main):
    """Runs a test's main function: exit 0 on success, 1 on failure. A test
    the environment cannot run fails too, unless QUORVANTEL_ALLOW_SKIP=1
    lets it exit SKIP. A failed test keeps its folders."""
    global _failed
    try:
        main()
    except Skip as reason:
        if skips_allowed():
            log(f"SKIP (QUORVANTEL_ALLOW_SKIP=1): cannot run: {reason}")
            _cleanup_all()
            sys.exit(SKIP)
        _failed = True
        log(f"FAIL: cannot run: {reason} (QUORVANTEL_ALLOW_SKIP=1 lets a developer skip it)")
        _cleanup_all()
        sys.exit(1)
    except TestFailure as failure:
        _failed = True
        log(f"FAIL: {failure}")
        _cleanup_all()
        sys.exit(1)
    except Exception:  # a broken test step fails too, with its traceback
        _failed = True
        import traceback
        traceback.print_exc()
        log("FAIL: unexpected error")
        _cleanup_all()
        sys.exit(1)
    log("PASS")
    _cleanup_all()
    sys.exit(0)


def write_tone(path, frequency, seconds=0.8, rate=48000, amplitude=12000):
    """A mono 16-bit WAV of a sine at `frequency` Hz, faded in and out over
    10 ms so it starts and ends without a click."""
    import array
    import wave
    frames = int(seconds * rate)
    fade = rate // 100
    data = array.array("h", (int(amplitude * min(1.0, i / fade, (frames - 1 - i) / fade)
                                 * math.sin(2 * math.pi * frequency * i / rate)) for i in range(frames)))
    if sys.byteorder != "little":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def goertzel_power(samples, rate, frequency):
    """The power of `samples` at `frequency` Hz (Goertzel's algorithm),
    normalised by the number of samples."""
    coefficient = 2 * math.cos(2 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + coefficient * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / max(1, len(samples)) ** 2


def dominant_frequency(samples, rate, candidates):
    """Which of `candidates` (Hz) is strongest in `samples`, and how many
    times stronger it is than the next one."""
    powers = sorted(((goertzel_power(samples, rate, f), f) for f in candidates), reverse=True)
    strongest, runner_up = powers[0], powers[1] if len(powers) > 1 else (0.0, None)
    return strongest[1], strongest[0] / runner_up[0] if runner_up[0] > 0 else math.inf
