#include "core/jpegscans.h"

#include <QIODevice>
#include <QVector>

#include <cstring>

namespace {

constexpr qint64 kChunk = 32 * 1024;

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

// Progressive frames, Huffman or arithmetic coded.
bool isProgressiveFrame(uchar marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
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

    // Bytes read so far.
    qint64 offset() const { return base + pos; }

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

    // Entropy-coded data (with its stuffed bytes and restart markers) up to the marker that ends it:
    // the marker's code goes to `marker` and the offset of its first 0xFF to `markerStart`. False
    // when the data ends first.
    bool scanToMarker(uchar *marker, qint64 *markerStart)
    {
        for (;;) {
            if (pos == buffer.size() && !fill())
                return false;
            const char *start = buffer.constData() + pos;
            const qint64 left = buffer.size() - pos;
            const void *found = std::memchr(start, 0xFF, size_t(left));
            pos += found ? static_cast<const char *>(found) - start : left;
            if (!found)
                continue;
            const qint64 at = offset();
            ++pos;
            uchar next = 0;
            do {
                if (!get(&next))
                    return false;
            } while (next == 0xFF);
            if (next == 0x00 || isRestart(next))
                continue;
            *marker = next;
            *markerStart = at;
            return true;
        }
    }

private:
    bool fill()
    {
        if (!device)
            return false;
        base += buffer.size();
        buffer = device->read(kChunk);
        pos = 0;
        return !buffer.isEmpty();
    }

    QIODevice *device = nullptr;
    QByteArray buffer;
    qint64 base = 0;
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

// What libjpeg holds of each Huffman table slot, DC (0) and AC (1), as the stream defines them.
struct HuffmanTables
{
    enum State : uchar { Undefined, Sound, Malformed };
    State state[2][4] = {};

    // Whether a scan may use the table: libjpeg refuses an index past 3, an undefined table other than
    // the two it has standard ones for, and a table whose codes do not fit their lengths.
    bool usable(int kind, int index) const
    {
        if (index > 3)
            return false;
        return state[kind][index] == Sound || (state[kind][index] == Undefined && index <= 1);
    }
};

// libjpeg's check of a table's shape before a scan uses it: the codes of each length, counted up from
// zero, must fit in that many bits without being all ones, and a DC table's symbols are bit counts 0 to 15.
bool soundTable(const uchar *counts, const uchar *symbols, int total, bool dc)
{
    qint64 code = 0;
    bool started = false;
    for (int length = 1; length <= 16; ++length) {
        if (!started && counts[length - 1] == 0)
            continue;
        started = true;
        code += counts[length - 1];
        if (code >= (qint64(1) << length))
            return false;
        code <<= 1;
    }
    for (int i = 0; dc && i < total; ++i) {
        if (symbols[i] > 15)
            return false;
    }
    return true;
}

// Reads a table segment's payload into `tables` as libjpeg does; false when libjpeg would refuse it.
bool readTables(const QByteArray &payload, HuffmanTables *tables)
{
    const uchar *data = reinterpret_cast<const uchar *>(payload.constData());
    int left = payload.size();
    while (left > 16) {
        const int index = data[0];
        const uchar *counts = data + 1;
        int total = 0;
        for (int i = 0; i < 16; ++i)
            total += counts[i];
        left -= 17;
        if (total > 256 || total > left)
            return false;
        const int kind = (index & 0x10) ? 1 : 0;
        const int slot = index - (kind ? 0x10 : 0);
        if (slot < 0 || slot > 3)
            return false;
        tables->state[kind][slot]
            = soundTable(counts, data + 17, total, kind == 0) ? HuffmanTables::Sound : HuffmanTables::Malformed;
        data += 17 + total;
        left -= total;
    }
    return left == 0;
}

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
// scans cover one component whose DC bits have started. The Huffman tables the scan decodes with must
// be ones libjpeg accepts, whether the scan goes into the cut stream or not.
bool readScan(const QByteArray &payload, Frame *frame, const HuffmanTables &tables, bool *isDc)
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
    if (low > 13 || high > 13 || (high != 0 && low != high - 1))
        return false;
    *isDc = start == 0;
    // A DC refinement carries raw bits and uses no table.
    if (start != 0 || high == 0) {
        for (int i = 0; i < count; ++i) {
            const int selectors = uchar(payload.at(2 + 2 * i));
            if (!(start == 0 ? tables.usable(0, selectors >> 4) : tables.usable(1, selectors & 0x0F)))
                return false;
        }
    }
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

// The parts of the cut stream, noted only when it is wanted and only up to JpegScans::kMaxRanges.
class CutStream
{
public:
    explicit CutStream(bool wanted)
        : wanted(wanted)
    {
    }

    // Adds the bytes from `start` to `end`, joined to the part before when they follow it.
    void keep(qint64 start, qint64 end)
    {
        if (!wanted || overflow)
            return;
        if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == start) {
            ranges.last().length += end - start;
        } else if (ranges.size() == JpegScans::kMaxRanges) {
            overflow = true;
            ranges.clear();
            ranges.squeeze();
        } else {
            ranges.append({start, end - start});
        }
    }

    bool overflowed() const { return overflow; }
    QVector<JpegScans::Range> take() { return std::move(ranges); }

private:
    const bool wanted;
    bool overflow = false;
    QVector<JpegScans::Range> ranges;
};

JpegScans::Result walkSource(Source &source, bool wantDcStream)
{
    JpegScans::Result result;
    uchar first = 0;
    uchar second = 0;
    if (!source.get(&first) || !source.get(&second) || first != 0xFF || second != kSoi)
        return result;
    result.isJpeg = true;

    // The parts of the cut stream are noted as the walk goes and dropped at the end unless it is usable.
    CutStream cut(wantDcStream);
    cut.keep(0, 2);
    bool strict = true;
    Frame frame;
    HuffmanTables tables;
    int scans = 0;
    int applicationSegments = 0;
    QByteArray payload;
    payload.reserve(256);
    uchar marker = 0;
    qint64 markerStart = 0;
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
            markerStart = source.offset() - 2;
        }
        markerRead = false;

        if (marker == kEoi) {
            result.complete = frame.seen && scans > 0;
            result.end = source.offset();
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
        if (length < 2) {
            // libjpeg refuses a frame or scan header that short, and reads any other segment as empty.
            if (isFrameHeader(marker) || marker == kSos)
                return result;
            strict = false;
            continue;
        }
        const bool keep = marker == kDht || marker == kDqt || marker == kDri || shapesPixels(marker)
            || isFrameHeader(marker) || marker == kSos;
        const bool parse = isFrameHeader(marker) || marker == kSos || marker == kDri || marker == kDht;
        if (isApplication(marker) && ++applicationSegments > JpegScans::kMaxMarkerSegments) {
            result.flooded = true;
            return result;
        }
        // One buffer for every payload: a stream of millions of tiny segments costs no allocation each.
        payload.resize(0);
        if (!source.take(length - 2, parse ? &payload : nullptr))
            return result;

        if (isFrameHeader(marker)) {
            if (frame.seen || marker != kProgressiveHuffman)
                strict = false;
            result.progressive = !frame.seen && marker == kProgressiveHuffman;
            if (!frame.seen) {
                if (payload.size() >= 6)
                    result.components = uchar(payload.at(5));
                result.multiScan = isProgressiveFrame(marker);
                if (!readFrame(payload, &frame, &result.size))
                    strict = false;
            }
            frame.seen = true;
            cut.keep(markerStart, source.offset());
        } else if (marker == kSos) {
            // A scan before any frame is refused by libjpeg as well.
            if (!frame.seen)
                return result;
            if (scans == 0 && !payload.isEmpty() && uchar(payload.at(0)) < result.components)
                result.multiScan = true;
            bool isDc = false;
            if (!strict || !result.progressive || !readScan(payload, &frame, tables, &isDc))
                strict = false;
            const qint64 scanStart = markerStart;
            ++scans;
            if (!source.scanToMarker(&marker, &markerStart))
                return result;
            if (strict && isDc)
                cut.keep(scanStart, markerStart);
            markerRead = true;
        } else if (keep) {
            if ((marker == kDri && payload.size() != 2) || (marker == kDht && !readTables(payload, &tables)))
                strict = false;
            cut.keep(markerStart, source.offset());
        } else if (!isApplication(marker)) {
            // Arithmetic coding, a number of lines given after the first scan, and markers libjpeg has
            // no use for: the stream is decoded as it is.
            strict = false;
        }
    }

    bool everyComponentHasDc = frame.count > 0;
    for (int i = 0; i < frame.count; ++i)
        everyComponentHasDc = everyComponentHasDc && frame.dcBits[i] >= 0;
    result.dcUsable = strict && !cut.overflowed() && result.complete && result.progressive && everyComponentHasDc;
    if (wantDcStream && result.dcUsable)
        result.dcRanges = cut.take();
    return result;
}

} // namespace

JpegScans::Result JpegScans::walk(QIODevice *device, bool wantDcStream)
{
    const qint64 origin = device->pos();
    Source source(device);
    Result result = walkSource(source, wantDcStream);
    for (Range &range : result.dcRanges)
        range.start += origin;
    if (result.complete)
        result.end += origin;
    return result;
}

JpegScans::Result JpegScans::walk(const QByteArray &bytes, bool wantDcStream)
{
    Source source(bytes);
    return walkSource(source, wantDcStream);
}

JpegScans::DcStream::DcStream(QIODevice *source, const QVector<Range> &ranges)
    : source(source)
    , ranges(ranges)
{
}

bool JpegScans::DcStream::isSequential() const
{
    return true;
}

qint64 JpegScans::DcStream::readData(char *data, qint64 maxSize)
{
    static const char kEnd[] = {char(0xFF), char(0xD9)};
    qint64 done = 0;
    while (done < maxSize) {
        if (index == ranges.size()) {
            const qint64 piece = qMin<qint64>(maxSize - done, 2 - within);
            if (piece <= 0)
                break;
            std::memcpy(data + done, kEnd + within, size_t(piece));
            within += piece;
            done += piece;
            continue;
        }
        const Range &range = ranges.at(index);
        if (within == range.length) {
            ++index;
            within = 0;
            continue;
        }
        if (!source->seek(range.start + within))
            return done > 0 ? done : -1;
        const qint64 got = source->read(data + done, qMin(maxSize - done, range.length - within));
        if (got <= 0)
            return done > 0 ? done : -1;
        within += got;
        done += got;
    }
    return done;
}

qint64 JpegScans::DcStream::writeData(const char *, qint64)
{
    return -1;
}
