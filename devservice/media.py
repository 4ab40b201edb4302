"""Photo files in their three URL forms, and the welcome tour's pictures."""

import struct
import zlib

from exchange import Reply, message_reply
from photos import FORMS, Photos

TOUR_SIZE = (800, 500)
TOUR_COLOURS = [(38, 70, 83), (42, 157, 143), (233, 196, 106), (231, 111, 81)]


def png(width, height, rows):
    """A PNG of 8-bit RGB rows."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def tour_picture(number):
    """Page `number` of the tour: a coloured field with `number` bars, so each page looks different."""
    width, height = TOUR_SIZE
    background = TOUR_COLOURS[number - 1]
    plain = bytes(background) * width
    bar_width, gap = 60, 40
    left = (width - number * bar_width - (number - 1) * gap) // 2
    barred = bytearray(plain)
    for i in range(number):
        start = (left + i * (bar_width + gap)) * 3
        barred[start:start + bar_width * 3] = b"\xff\xff\xff" * bar_width
    barred = bytes(barred)
    rows = [barred if 150 <= y < 350 else plain for y in range(height)]
    return png(width, height, rows)


def register(service):
    state = service.state
    photos = Photos(service.options.cache)
    route = service.router.add

    def photo(request, name):
        for form in ("-256x144", "-1024x576x", ""):
            if form and name.endswith(form):
                uuid = name[:-len(form)]
                break
        else:
            form, uuid = "", name
        asset = state.find_asset(uuid)
        if asset is None or form not in FORMS:
            return message_reply(404, "No such photo.")
        return Reply(200, photos.get(asset, form), "image/jpeg")

    tour = {}

    def onboarding(request, number):
        number = int(number)
        if number not in tour:
            tour[number] = tour_picture(number)
        return Reply(200, tour[number], "image/png")

    route(["GET"], r"/photos/(?P<name>[^/]+)\.jpg", photo)
    route(["GET"], r"/onboarding/onboarding-(?P<number>[1-4])\.png", onboarding)
