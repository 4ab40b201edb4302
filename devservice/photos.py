"""The stand-in's photos: generated scenes, written as JPEG in the three URL forms the client uses,
and kept in a cache folder so that a machine makes each file once."""

import fcntl
import math
import os
import threading

import jpeg

# Bump when the pictures change, so stale cache files are not served.
GENERATOR_VERSION = 1

FORMS = {"": None, "-256x144": (256, 144), "-1024x576x": (1024, 576)}


def _mix(a, b, t):
    t = 0.0 if t < 0 else 1.0 if t > 1 else t
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def _sky(v, top, horizon_colour, horizon):
    return _mix(top, horizon_colour, v / horizon)


def _sun(u, v, colour, cx, cy, radius):
    d = math.hypot(u - cx, v - cy)
    if d < radius:
        return (255.0, 244.0, 214.0), 1.0
    glow = max(0.0, 1 - (d - radius) / (radius * 4))
    return _mix(colour, (255.0, 230.0, 180.0), glow * glow * 0.8), 0.0


def beach(u, v):
    horizon = 0.42
    shore = 0.63 + 0.025 * math.sin(u * 9.0) + 0.01 * math.sin(u * 31.0)
    if v < horizon:
        colour, _ = _sun(u, v, _sky(v, (38, 92, 170), (186, 214, 236), horizon), 0.72, 0.17, 0.045)
        return colour + (0,)
    if v < shore:
        depth = (v - horizon) / (shore - horizon)
        crest = 0.5 + 0.5 * math.sin(u * 60.0 + v * 140.0)
        return _mix((22, 88, 132), (70, 168, 180), depth) + (1 + int(crest > 0.8),)
    foam = max(0.0, 1 - (v - shore) * 40)
    return _mix(_mix((228, 206, 160), (196, 168, 118), (v - shore) * 2.5), (245, 245, 240), foam) + (2,)


def _ridge(u, base, waves):
    return base + sum(a * math.sin(u * f + p) for a, f, p in waves)


def mountains(u, v):
    far = _ridge(u, 0.42, ((0.09, 5.0, 0.3), (0.04, 13.0, 1.1), (0.015, 37.0, 2.0)))
    near = _ridge(u, 0.62, ((0.06, 3.0, 2.2), (0.03, 11.0, 0.4), (0.01, 41.0, 1.3)))
    if v < far:
        return _sky(v, (70, 110, 180), (236, 196, 170), 0.5) + (0,)
    if v < near:
        snow = v < far + 0.05 + 0.02 * math.sin(u * 53.0)
        return ((238.0, 240.0, 246.0) if snow else _mix((120, 118, 138), (88, 92, 110), (v - far) * 4)) + (1,)
    return _mix((70, 118, 64), (34, 70, 36), (v - near) * 2.5) + (3,)


def desert(u, v):
    horizon = 0.45
    if v < horizon:
        colour, _ = _sun(u, v, _sky(v, (232, 150, 80), (250, 214, 150), horizon), 0.25, 0.3, 0.06)
        return colour + (0,)
    dune = math.sin(u * 7.0 + v * 18.0) * 0.5 + 0.5
    shade = 0.5 + 0.5 * math.sin(u * 7.0 + v * 18.0 + 1.2)
    return _mix((214, 150, 82), (246, 204, 138), shade * 0.7 + dune * 0.3) + (1,)


def lake(u, v):
    trees = _ridge(u, 0.38, ((0.02, 23.0, 0.0), (0.012, 71.0, 1.0), (0.006, 153.0, 2.0)))
    if v < trees:
        return _sky(v, (96, 140, 200), (214, 228, 240), trees) + (0,)
    if v < 0.46:
        return _mix((28, 66, 40), (16, 44, 28), (v - trees) * 10) + (3,)
    mirrored = 0.92 - v
    colour = _mix(_sky(max(mirrored, 0.0), (96, 140, 200), (214, 228, 240), 0.38), (30, 60, 80), (v - 0.46) * 1.5)
    return colour + (1,)


def sea(u, v):
    horizon = 0.5
    if v < horizon:
        colour, _ = _sun(u, v, _sky(v, (20, 40, 96), (240, 160, 120), horizon), 0.5, 0.44, 0.05)
        return colour + (0,)
    sparkle = math.exp(-((u - 0.5) * 6) ** 2) * (0.5 + 0.5 * math.sin(v * 220.0 + u * 30.0))
    return _mix(_mix((24, 40, 80), (8, 20, 46), (v - horizon) * 2), (255, 200, 150), sparkle * 0.6) + (2,)


def valley(u, v):
    base = mountains(u, v)
    river = abs(u - 0.5 - 0.08 * math.sin(v * 12.0)) < 0.02 + (v - 0.62) * 0.12
    if v > 0.62 and river:
        return (90.0, 150.0, 196.0, 1)
    return base


SCENES = {"beach": beach, "mountains": mountains, "desert": desert, "lake": lake, "sea": sea, "valley": valley}


def render(asset, size=None):
    """The JPEG bytes of an asset, at its own size or cropped to the centre and scaled to `size`."""
    photo_w, photo_h = asset["width"], asset["height"]
    width, height = size or (photo_w, photo_h)
    scene = SCENES[asset["scene"]]
    # The part of the photo shown: all of it, or its centre at the aspect of `size`.
    aspect, photo_aspect = width / height, photo_w / photo_h
    if aspect > photo_aspect:
        du, dv = 1.0, photo_aspect / aspect
    else:
        du, dv = aspect / photo_aspect, 1.0
    u0, v0 = (1 - du) / 2, (1 - dv) / 2
    su, sv = du / max(width - 1, 1), dv / max(height - 1, 1)

    def sample(x, y):
        return scene(u0 + x * su, v0 + y * sv)

    return jpeg.encode(width, height, sample)


class Photos:
    def __init__(self, cache_dir):
        self.cache_dir = cache_dir
        self.lock = threading.Lock()
        self.locks = {}

    def path(self, asset, form):
        name = "%s-%dx%d%s-v%d.jpg" % (asset["scene"], asset["width"], asset["height"], form, GENERATOR_VERSION)
        return os.path.join(self.cache_dir, name)

    def get(self, asset, form):
        """The bytes of one photo form; made once per machine, under a lock other servers respect too."""
        path = self.path(asset, form)
        with self.lock:
            lock = self.locks.setdefault(path, threading.Lock())
        with lock:
            try:
                with open(path, "rb") as f:
                    return f.read()
            except FileNotFoundError:
                pass
            os.makedirs(self.cache_dir, exist_ok=True)
            with open(path + ".lock", "w") as guard:
                fcntl.flock(guard, fcntl.LOCK_EX)
                if not os.path.exists(path):
                    data = render(asset, FORMS[form])
                    temporary = "%s.%d.tmp" % (path, os.getpid())
                    with open(temporary, "wb") as f:
                        f.write(data)
                    os.replace(temporary, path)
            with open(path, "rb") as f:
                return f.read()
