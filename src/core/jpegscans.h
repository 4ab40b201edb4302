#pragma once

#include <QByteArray>
#include <QSize>

class QIODevice;

// A walk over the markers of a JPEG stream, never over its pixels: it tells whether the stream is whole
// and, for a progressive photo, can give the stream cut down to its headers and DC scans. A small
// picture (1/8 of the photo or less) needs only each block's DC coefficient, and a progressive JPEG
// carries those in its first scans, so libjpeg decoding the cut stream does a fraction of the work.
//
// The walk reads the bytes once, in small pieces, and keeps only what it hands back. It is strict
// about everything the cut stream relies on (segment lengths, one progressive Huffman frame, scan
// headers that name the frame's components, a DC progression that libjpeg accepts); whatever it does
// not understand clears dcUsable, and the caller decodes the stream as it is.
class JpegScans
{
public:
    struct Result
    {
        bool isJpeg = false; // starts with the start-of-image marker
        // The frame and every scan are whole and the end-of-image marker follows them. Stray bytes
        // between segments are skipped as libjpeg skips them; they make the stream no less whole.
        bool complete = false;
        bool progressive = false; // the frame is progressive with Huffman coding
        // A whole progressive stream of one or three components whose DC scans give every component
        // its DC coefficients; dcStream holds the cut stream when it was asked for.
        bool dcUsable = false;
        QSize size; // the frame's size, invalid before a frame header is read
        QByteArray dcStream;
    };

    // Walks `device` from its current position to the end-of-image marker or the end of the data.
    static Result walk(QIODevice *device, bool wantDcStream);
    static Result walk(const QByteArray &bytes, bool wantDcStream);
};
