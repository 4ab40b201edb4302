"""A baseline JPEG writer for the stand-in's photos, in the standard library only.

A photo is painted straight in the coefficient domain: every 8x8 block gets the mean colour of the
scene at that place (the DC coefficient), the scene's local slope (two ramps) and a little texture
drawn from a small set. The AC part of a block therefore comes from a small set of patterns whose
entropy-coded bits are computed once and reused, which is what makes a 24-megapixel photo take
seconds in pure Python rather than minutes. The output is an ordinary 4:2:0 JFIF file.
"""

import math

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7,
          14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46,
          53, 60, 61, 54, 47, 55, 62, 63]

LUMA_QUANT = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17,
              22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78,
              87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_QUANT = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47,
                66, 99, 99, 99, 99, 99, 99] + [99] * 32

# The typical Huffman tables of the JPEG standard (its Annex K).
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738"
    "393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5"
    "a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a262728292a353637"
    "38393a434445464748494a535455565758595a636465666768696a737475767778797a82838485868788898a92939495969798999aa2a3"
    "a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))

TEXTURES = 8
TEXTURE_AMPLITUDE = (0.0, 5.0, 11.0, 20.0)
LUMA_SLOPE_STEP, LUMA_SLOPE_MAX = 0.75, 10
CHROMA_SLOPE_STEP, CHROMA_SLOPE_MAX = 1.0, 6


def quant_table(base, quality):
    scale = 5000 // quality if quality < 50 else 200 - 2 * quality
    return [min(255, max(1, (q * scale + 50) // 100)) for q in base]


class Huffman:
    def __init__(self, spec):
        bits, values = spec
        assert len(values) == sum(bits)
        self.bits, self.values = bits, bytes(values)
        self.codes = {}
        code, k = 0, 0
        for length in range(1, 17):
            for _ in range(bits[length - 1]):
                self.codes[self.values[k]] = format(code, "0%db" % length)
                code += 1
                k += 1
            code <<= 1

    def segment(self, table_class, table_id):
        payload = bytes([(table_class << 4) | table_id]) + bytes(self.bits) + self.values
        return b"\xff\xc4" + (len(payload) + 2).to_bytes(2, "big") + payload


def magnitude(value):
    """The size category of a coefficient and its extra bits."""
    if value == 0:
        return 0, ""
    size = abs(value).bit_length()
    return size, format(value if value > 0 else value + (1 << size) - 1, "0%db" % size)


def _basis():
    c = [[(math.sqrt(0.5) if u == 0 else 1.0) / 2 * math.cos((2 * x + 1) * u * math.pi / 16) for u in range(8)]
         for x in range(8)]

    def dct(block):
        out = [0.0] * 64
        for v in range(8):
            for u in range(8):
                out[v * 8 + u] = sum(block[y * 8 + x] * c[x][u] * c[y][v] for y in range(8) for x in range(8))
        return out

    ramp_x = dct([x - 3.5 for y in range(8) for x in range(8)])
    ramp_y = dct([y - 3.5 for y in range(8) for x in range(8)])
    textures = []
    state = 12345
    for _ in range(TEXTURES):
        noise = []
        for _ in range(64):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            noise.append(state / 0x7FFFFFFF - 0.5)
        # Smooth the noise a little, as grain in a photo is rarely single pixels, then make its spread 1.
        smooth = [(noise[i] * 2 + noise[(i + 1) % 64] + noise[(i + 8) % 64]) / 4 for i in range(64)]
        mean = sum(smooth) / 64
        spread = math.sqrt(sum((s - mean) ** 2 for s in smooth) / 64) or 1.0
        textures.append(dct([(s - mean) / spread for s in smooth]))
    return ramp_x, ramp_y, textures


RAMP_X, RAMP_Y, TEXTURE_DCT = _basis()


class _Component:
    """Cached entropy-coded pieces of one component's blocks."""

    def __init__(self, quant, dc, ac):
        self.quant = quant
        self.dc = dc
        self.ac = ac
        self.ac_cache = {}
        self.dc_cache = {}
        self.previous = 0

    def dc_bits(self, value):
        diff = value - self.previous
        self.previous = value
        bits = self.dc_cache.get(diff)
        if bits is None:
            size, extra = magnitude(diff)
            bits = self.dc_cache[diff] = self.dc.codes[size] + extra
        return bits

    def ac_bits(self, key, coefficients):
        bits = self.ac_cache.get(key)
        if bits is not None:
            return bits
        quantised = [0] * 64
        for k in range(1, 64):
            natural = ZIGZAG[k]
            quantised[k] = max(-1023, min(1023, int(round(coefficients(natural) / self.quant[natural]))))
        out, run = [], 0
        codes = self.ac.codes
        for k in range(1, 64):
            value = quantised[k]
            if value == 0:
                run += 1
                continue
            while run > 15:
                out.append(codes[0xF0])
                run -= 16
            size, extra = magnitude(value)
            out.append(codes[(run << 4) | size])
            out.append(extra)
            run = 0
        if run:
            out.append(codes[0x00])
        bits = self.ac_cache[key] = "".join(out)
        return bits


def encode(width, height, sample, quality=88):
    """A JPEG of width x height; sample(x, y) gives (red, green, blue, texture level 0-3) at a pixel."""
    luma_q = quant_table(LUMA_QUANT, quality)
    chroma_q = quant_table(CHROMA_QUANT, quality)
    luma = _Component(luma_q, Huffman(DC_LUMA), Huffman(AC_LUMA))
    cb = _Component(chroma_q, Huffman(DC_CHROMA), Huffman(AC_CHROMA))
    cr = _Component(chroma_q, cb.dc, cb.ac)

    mcu_w, mcu_h = (width + 15) // 16, (height + 15) // 16
    grid_w, grid_h = mcu_w * 2 + 1, mcu_h * 2 + 1
    ys, cbs, crs, tex = [], [], [], []
    for j in range(grid_h):
        row_y, row_cb, row_cr, row_t = [], [], [], []
        py = min(j * 8, height - 1)
        for i in range(grid_w):
            r, g, b, t = sample(min(i * 8, width - 1), py)
            row_y.append(0.299 * r + 0.587 * g + 0.114 * b)
            row_cb.append(128 - 0.168736 * r - 0.331264 * g + 0.5 * b)
            row_cr.append(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)
            row_t.append(t)
        ys.append(row_y)
        cbs.append(row_cb)
        crs.append(row_cr)
        tex.append(row_t)

    amplitude = TEXTURE_AMPLITUDE
    rx, ry, textures = RAMP_X, RAMP_Y, TEXTURE_DCT

    def luma_block(bx, by):
        top, bottom = ys[by], ys[by + 1]
        c00, c10, c01, c11 = top[bx], top[bx + 1], bottom[bx], bottom[bx + 1]
        mean = (c00 + c10 + c01 + c11) / 4
        gx = max(-LUMA_SLOPE_MAX, min(LUMA_SLOPE_MAX, int(round((c10 + c11 - c00 - c01) / 16 / LUMA_SLOPE_STEP))))
        gy = max(-LUMA_SLOPE_MAX, min(LUMA_SLOPE_MAX, int(round((c01 + c11 - c00 - c10) / 16 / LUMA_SLOPE_STEP))))
        level = tex[by][bx]
        texture = ((bx * 73856093) ^ (by * 19349663)) % TEXTURES if level else 0
        key = (gx, gy, texture, level)
        ac = luma.ac_bits(key, lambda n: (gx * rx[n] + gy * ry[n]) * LUMA_SLOPE_STEP
                          + amplitude[level] * textures[texture][n])
        return luma.dc_bits(int(round(8 * (mean - 128) / luma_q[0]))) + ac

    def chroma_block(component, plane, mx, my):
        i, j = mx * 2, my * 2
        c00, c10, c01, c11 = plane[j][i], plane[j][i + 2], plane[j + 2][i], plane[j + 2][i + 2]
        mean = ((c00 + c10 + c01 + c11) / 4 + plane[j + 1][i + 1]) / 2
        gx = max(-CHROMA_SLOPE_MAX, min(CHROMA_SLOPE_MAX, int(round((c10 + c11 - c00 - c01) / 16 / CHROMA_SLOPE_STEP))))
        gy = max(-CHROMA_SLOPE_MAX, min(CHROMA_SLOPE_MAX, int(round((c01 + c11 - c00 - c10) / 16 / CHROMA_SLOPE_STEP))))
        ac = component.ac_bits((gx, gy), lambda n: (gx * rx[n] + gy * ry[n]) * CHROMA_SLOPE_STEP)
        return component.dc_bits(int(round(8 * (mean - 128) / chroma_q[0]))) + ac

    pieces = []
    append = pieces.append
    for my in range(mcu_h):
        for mx in range(mcu_w):
            bx, by = mx * 2, my * 2
            append(luma_block(bx, by))
            append(luma_block(bx + 1, by))
            append(luma_block(bx, by + 1))
            append(luma_block(bx + 1, by + 1))
            append(chroma_block(cb, cbs, mx, my))
            append(chroma_block(cr, crs, mx, my))
    bits = "".join(pieces)
    bits += "1" * (-len(bits) % 8)
    scan = int(bits, 2).to_bytes(len(bits) // 8, "big").replace(b"\xff", b"\xff\x00") if bits else b""

    def segment(marker, payload):
        return marker + (len(payload) + 2).to_bytes(2, "big") + payload

    header = b"\xff\xd8" + segment(b"\xff\xe0", b"JFIF\x00\x01\x01\x00\x00\x48\x00\x48\x00\x00")
    header += segment(b"\xff\xdb", b"\x00" + bytes(luma_q[n] for n in ZIGZAG)
                      + b"\x01" + bytes(chroma_q[n] for n in ZIGZAG))
    header += segment(b"\xff\xc0", b"\x08" + height.to_bytes(2, "big") + width.to_bytes(2, "big")
                      + b"\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01")
    header += luma.dc.segment(0, 0) + luma.ac.segment(1, 0) + cb.dc.segment(0, 1) + cb.ac.segment(1, 1)
    header += segment(b"\xff\xda", b"\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00")
    return header + scan + b"\xff\xd9"


def claiming_size(width, height):
    """A JPEG of a few kilobytes whose frame header claims width x height: its scan holds a 64x64
    picture, and a decoder that believes the header makes a picture of the claimed size."""
    data = bytearray(encode(64, 64, lambda x, y: (90 + x, 140, 200 - y, 1)))
    frame = data.index(b"\xff\xc0")
    data[frame + 5:frame + 9] = height.to_bytes(2, "big") + width.to_bytes(2, "big")
    return bytes(data)


def dimensions(data):
    """(width, height) from the frame header of a baseline JPEG, or None."""
    if data[:2] != b"\xff\xd8":
        return None
    at = 2
    while at + 9 < len(data):
        if data[at] != 0xFF:
            return None
        marker = data[at + 1]
        length = int.from_bytes(data[at + 2:at + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            return (int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big"))
        at += 2 + length
    return None
