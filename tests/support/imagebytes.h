#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <QSize>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#include <atomic>
#include <cstddef>

extern "C" {
// The sanitizer allocator's own interface (sanitizer/allocator_interface.h, which GCC does not install).
int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void *, size_t), void (*freeHook)(const volatile void *));
int __sanitizer_get_ownership(const volatile void *p);
size_t __sanitizer_get_allocated_size(const volatile void *p);
}

namespace TestSupport::HeapPeak {

// Under AddressSanitizer the resident size counts the freed blocks the allocator holds back (256 MiB of
// them by default) and its shadow memory, so there the most memory held is the peak of the heap's live
// bytes, counted from before main.
inline std::atomic<qint64> live {0};
inline std::atomic<qint64> peak {0};

inline void allocated(const volatile void *, size_t size)
{
    const qint64 now = live.fetch_add(qint64(size), std::memory_order_relaxed) + qint64(size);
    qint64 before = peak.load(std::memory_order_relaxed);
    while (now > before && !peak.compare_exchange_weak(before, now, std::memory_order_relaxed)) { }
}

inline void freed(const volatile void *p)
{
    // The hook runs before the block is released; a block that is not the allocator's is not counted.
    if (__sanitizer_get_ownership(p))
        live.fetch_sub(qint64(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

inline const int installed = __sanitizer_install_malloc_and_free_hooks(allocated, freed);

} // namespace TestSupport::HeapPeak
#endif

namespace TestSupport {

// The bytes of a real image file, for answers that the client must take for a photo. With `noise` the
// pixels are random, so the file is large for its size (as a real photo is) and compresses badly.
inline QByteArray imageBytes(const QSize &size = QSize(320, 180), const char *format = "JPG", bool noise = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 60));
    if (noise) {
        QRandomGenerator random(7);
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                line[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// The CRC-32 of PNG chunks (and zip files).
inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The most memory this process has held at once, in MiB.
inline qint64 peakMemoryMiB()
{
#if defined(__SANITIZE_ADDRESS__)
    if (HeapPeak::installed)
        return HeapPeak::peak.load() / (1024 * 1024);
#endif
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
#ifdef Q_OS_MACOS
    return qint64(usage.ru_maxrss) / (1024 * 1024);
#else
    return qint64(usage.ru_maxrss) / 1024;
#endif
}

} // namespace TestSupport
