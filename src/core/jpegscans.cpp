#include "jpegscans.h"

#include <QIODevice>

#include <cstring>

namespace {

constexpr qint64 kChunk = 256 * 1024;

constexpr uchar kSoi = 0xD8;
constexpr uchar kEoi = 0xD9;
constexpr uchar kSos = 0xDA;
constexpr uchar kDqt = 0xDB;
constexpr uchar kDri = 0xDD;
constexpr uchar kDht = 0xC4;
constexpr uchar kJpg = 0xC8;
constexpr uchar kDac = 0xCC;
constexpr uchar kProgressiveHuffman = 0xC2;

bool isRestart(uchar marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

bool isFrameHeader(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != kDht && marker != kJpg && marker != kDac;
}

// The application segments that change what libjpeg or the image reader make of the pixels: JFIF
// (APP0), the colour profile (APP2) and Adobe's colour transform (APP14). Others (Exif, XMP, a
// Photoshop block that can be megabytes) are left out of the cut stream.
bool shapesPixels(uchar marker)
{
    return marker == 0xE0 || marker == 0xE2 || marker == 0xEE;
}

bool isApplication(uchar marker)
{
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

// The bytes of the stream, read from a device a piece at a time or taken whole from memory.
class Source
{
public:
    explicit Source(QIODevice *device)
        : device(device)
    {
    }
    explicit Source(const QByteArray &bytes)
        : buffer(bytes)
    {
    }

    bool get(uchar *byte)
    {
        if (pos == buffer.size() && !fill())
            return false;
        *byte = uchar(buffer.at(int(pos++)));
        return true;
    }

    // The next `count` bytes, appended to `out` when it is given; false when the data ends first.
    bool take(qint64 count, QByteArray *out)
    {
        while (count > 0) {
            if (pos == buffer.size() && !fill())
                return false;
            const qint64 piece = qMin(count, qint64(buffer.size()) - pos);
            if (out)
                out->append(buffer.constData() + pos, int(piece));
            pos += piece;
            count -= piece;
        }
        return true;
    }

    // Entropy-coded data up to the marker that ends it: the data (with its stuffed bytes and restart
    // markers) is appended to `out` when it is given, and the ending marker's code goes to `marker`.
    // False when the data ends first.
    bool scanToMarker(QByteArray *out, uchar *marker)
    {
        for (;;) {
            if (pos == buffer.size() && !fill())
                return false;
            const char *start = buffer.constData() + pos;
            const qint64 left = buffer.size() - pos;
            const void *found = std::memchr(start, 0xFF, size_t(left));
            const qint64 run = found ? static_cast<const char *>(found) - start : left;
            if (out)
                out->append(start, int(run));
            pos += run;
            if (!found)
                continue;
            ++pos;
            uchar next = 0;
            do {
                if (!get(&next))
                    return false;
            } while (next == 0xFF);
            if (next == 0x00 || isRestart(next)) {
                if (out) {
                    out->append(char(0xFF));
                    out->append(char(next));
                }
                continue;
            }
            *marker = next;
            return true;
        }
    }

private:
    bool fill()
    {
        if (!device)
            return false;
        buffer = device->read(kChunk);
        pos = 0;
        return !buffer.isEmpty();
    }

    QIODevice *device = nullptr;
    QByteArray buffer;
    qint64 pos = 0;
};

struct Frame
{
    bool seen = false;
    int count = 0;
    uchar ids[4] = {};
    int dcBits[4] = {-1, -1, -1, -1}; // the point transform of the DC bits read so far; -1 for none

    int indexOf(uchar id) const
    {
        for (int i = 0; i < count; ++i) {
            if (ids[i] == id)
                return i;
        }
        return -1;
    }
};

quint16 bigEndian(const QByteArray &bytes, int at)
{
    return quint16((uchar(bytes.at(at)) << 8) | uchar(bytes.at(at + 1)));
}

// Reads the frame header's payload into `frame`; false when it is not one the cut stream can carry.
bool readFrame(const QByteArray &payload, Frame *frame, QSize *size)
{
    if (payload.size() < 6)
        return false;
    const int precision = uchar(payload.at(0));
    const int height = bigEndian(payload, 1);
    const int width = bigEndian(payload, 3);
    const int count = uchar(payload.at(5));
    if (width > 0 && height > 0)
        *size = QSize(width, height);
    if (precision != 8 || width == 0 || height == 0 || (count != 1 && count != 3) || payload.size() != 6 + 3 * count)
        return false;
    frame->count = count;
    for (int i = 0; i < count; ++i) {
        const uchar id = uchar(payload.at(6 + 3 * i));
        const int sampling = uchar(payload.at(7 + 3 * i));
        const int table = uchar(payload.at(8 + 3 * i));
        const int h = sampling >> 4;
        const int v = sampling & 0x0F;
        if (frame->indexOf(id) >= 0 || h < 1 || h > 4 || v < 1 || v > 4 || table > 3)
            return false;
        frame->ids[i] = id;
    }
    return true;
}

// Checks one scan header of a progressive frame against the progression so far and records it. DC
// scans (spectral start 0) come first for each component, then refine its bits one at a time; AC
// scans cover one component whose DC bits have started.
bool readScan(const QByteArray &payload, Frame *frame, bool *isDc)
{
    if (payload.isEmpty())
        return false;
    const int count = uchar(payload.at(0));
    if (count < 1 || count > 4 || payload.size() != 4 + 2 * count)
        return false;
    int components[4];
    for (int i = 0; i < count; ++i) {
        const int index = frame->indexOf(uchar(payload.at(1 + 2 * i)));
        for (int j = 0; j < i; ++j) {
            if (components[j] == index)
                return false;
        }
        if (index < 0)
            return false;
        components[i] = index;
    }
    const int start = uchar(payload.at(1 + 2 * count));
    const int end = uchar(payload.at(2 + 2 * count));
    const int high = uchar(payload.at(3 + 2 * count)) >> 4;
    const int low = uchar(payload.at(3 + 2 * count)) & 0x0F;
    if (low > 13 || high > 13)
        return false;
    *isDc = start == 0;
    if (start == 0) {
        if (end != 0)
            return false;
        for (int i = 0; i < count; ++i) {
            int &bits = frame->dcBits[components[i]];
            if (high == 0 ? bits != -1 : (bits != high || low != high - 1))
                return false;
            bits = low;
        }
        return true;
    }
    return count == 1 && end >= start && end <= 63 && frame->dcBits[components[0]] >= 0;
}

void appendSegment(QByteArray *out, uchar marker, const QByteArray &payload)
{
    if (!out)
        return;
    const int length = payload.size() + 2;
    out->append(char(0xFF));
    out->append(char(marker));
    out->append(char(length >> 8));
    out->append(char(length & 0xFF));
    out->append(payload);
}

JpegScans::Result walkSource(Source &source, bool wantDcStream)
{
    JpegScans::Result result;
    uchar first = 0;
    uchar second = 0;
    if (!source.get(&first) || !source.get(&second) || first != 0xFF || second != kSoi)
        return result;
    result.isJpeg = true;

    // The cut stream is built as the walk goes and dropped at the end unless it is usable.
    QByteArray cut;
    QByteArray *out = wantDcStream ? &cut : nullptr;
    if (out)
        out->append("\xFF\xD8", 2);
    bool strict = true;
    Frame frame;
    int scans = 0;
    uchar marker = 0;
    bool markerRead = false;
    for (;;) {
        if (!markerRead) {
            uchar byte = 0;
            if (!source.get(&byte))
                return result;
            if (byte != 0xFF) {
                // Bytes between segments: libjpeg skips them with a warning, and so does the walk.
                strict = false;
                do {
                    if (!source.get(&byte))
                        return result;
                } while (byte != 0xFF);
            }
            do {
                if (!source.get(&byte))
                    return result;
            } while (byte == 0xFF);
            marker = byte;
        }
        markerRead = false;

        if (marker == kEoi) {
            result.complete = frame.seen && scans > 0;
            break;
        }
        if (marker == 0x00 || marker == 0x01 || marker == kSoi || isRestart(marker)) {
            strict = false;
            continue;
        }
        uchar high = 0;
        uchar low = 0;
        if (!source.get(&high) || !source.get(&low))
            return result;
        const int length = (high << 8) | low;
        if (length < 2)
            return result;
        const bool keep = marker == kDht || marker == kDqt || marker == kDri || shapesPixels(marker)
            || isFrameHeader(marker) || marker == kSos;
        QByteArray payload;
        if (!source.take(length - 2, keep ? &payload : nullptr))
            return result;

        if (isFrameHeader(marker)) {
            if (frame.seen || marker != kProgressiveHuffman)
                strict = false;
            result.progressive = !frame.seen && marker == kProgressiveHuffman;
            if (!frame.seen && !readFrame(payload, &frame, &result.size))
                strict = false;
            frame.seen = true;
            appendSegment(out, marker, payload);
        } else if (marker == kSos) {
            // A scan before any frame is refused by libjpeg as well.
            if (!frame.seen)
                return result;
            bool isDc = false;
            if (!strict || !result.progressive || !readScan(payload, &frame, &isDc))
                strict = false;
            const bool carry = strict && isDc;
            if (carry)
                appendSegment(out, marker, payload);
            ++scans;
            if (!source.scanToMarker(carry ? out : nullptr, &marker))
                return result;
            markerRead = true;
        } else if (keep) {
            if (marker == kDri && payload.size() != 2)
                strict = false;
            appendSegment(out, marker, payload);
        } else if (!isApplication(marker)) {
            // Arithmetic coding, a number of lines given after the first scan, and markers libjpeg has
            // no use for: the stream is decoded as it is.
            strict = false;
        }
    }

    bool everyComponentHasDc = frame.count > 0;
    for (int i = 0; i < frame.count; ++i)
        everyComponentHasDc = everyComponentHasDc && frame.dcBits[i] >= 0;
    result.dcUsable = strict && result.complete && result.progressive && everyComponentHasDc;
    if (out && result.dcUsable) {
        out->append("\xFF\xD9", 2);
        result.dcStream = cut;
    }
    return result;
}

} // namespace

JpegScans::Result JpegScans::walk(QIODevice *device, bool wantDcStream)
{
    Source source(device);
    return walkSource(source, wantDcStream);
}

JpegScans::Result JpegScans::walk(const QByteArray &bytes, bool wantDcStream)
{
    Source source(bytes);
    return walkSource(source, wantDcStream);
}
