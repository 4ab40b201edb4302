#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <QVector>

// A walk over the markers of a JPEG stream, never over its pixels: it tells whether the stream is whole
// and, for a progressive photo, can give the stream cut down to its headers and DC scans. A small
// picture (1/8 of the photo or less) needs only each block's DC coefficient, and a progressive JPEG
// carries those in its first scans, so libjpeg decoding the cut stream does a fraction of the work.
//
// The walk reads the bytes once, in small pieces, and notes where the parts of the cut stream lie; the
// cut stream is read from the source through DcStream, so it is never held in memory. It is strict
// about everything the cut stream relies on (segment lengths, one progressive Huffman frame, scan
// headers that name the frame's components, a DC progression that libjpeg accepts); whatever it does
// not understand clears dcUsable, and the caller decodes the stream as it is. The scans the cut stream
// leaves out are checked as libjpeg checks them (scan parameters, the Huffman tables they name and the
// shape of those tables), so a stream libjpeg would refuse whole is not usable cut either.
class JpegScans
{
public:
    // A part of the source: `length` bytes from `start`.
    struct Range
    {
        qint64 start;
        qint64 length;
    };

    struct Result
    {
        bool isJpeg = false; // starts with the start-of-image marker
        // The frame and every scan are whole and the end-of-image marker follows them. Stray bytes
        // between segments are skipped as libjpeg skips them; they make the stream no less whole.
        bool complete = false;
        // Where the stream ends, just after its end-of-image marker (what a camera appends after it is
        // no part of the picture); set when it is complete.
        qint64 end = 0;
        bool progressive = false; // the frame is progressive with Huffman coding
        // A whole progressive stream of one or three components whose DC scans give every component
        // its DC coefficients; dcRanges are then the parts of the cut stream, when it was asked for (and
        // then only when it lies in at most kMaxRanges parts).
        bool dcUsable = false;
        QSize size; // the frame's size, invalid before a frame header is read
        int components = 0; // the frame's number of components
        // libjpeg keeps every coefficient of the picture while it decodes: a progressive frame, or a
        // first scan that leaves out some of the frame's components.
        bool multiScan = false;
        // More application and comment segments than any camera writes: libjpeg keeps the ones Qt asks
        // for in a list it walks for each new one, so their time grows with their square. The walk
        // stops at the first one past the limit; such a stream must not reach libjpeg.
        bool flooded = false;
        QVector<Range> dcRanges;
    };

    // Cameras write a few application segments (JFIF, Exif, XMP and its extension, a colour profile in
    // at most 255 parts, a Photoshop block); past this many the stream is refused.
    static constexpr int kMaxMarkerSegments = 512;
    // Parts of the cut stream kept at most; a stream in more pieces is decoded whole.
    static constexpr int kMaxRanges = 4096;

    // The cut stream: the parts of `source` in `ranges` followed by an end-of-image marker. `source`
    // must be able to seek and outlive it.
    class DcStream : public QIODevice
    {
    public:
        DcStream(QIODevice *source, const QVector<Range> &ranges);
        bool isSequential() const override;

    protected:
        qint64 readData(char *data, qint64 maxSize) override;
        qint64 writeData(const char *data, qint64 maxSize) override;

    private:
        QIODevice *source;
        QVector<Range> ranges;
        int index = 0; // the range being read; ranges.size() for the closing marker
        qint64 within = 0;
    };

    // Walks `device` from its current position to the end-of-image marker or the end of the data. The
    // parts of the cut stream are noted only when `wantDcStream` is set.
    static Result walk(QIODevice *device, bool wantDcStream);
    static Result walk(const QByteArray &bytes, bool wantDcStream);
};
