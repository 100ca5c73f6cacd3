#include "media/picture/JpegDecoder.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>   // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

// libjpeg reports errors by calling error_exit, which must not return. Each
// step that calls into libjpeg arms a jump buffer with setjmp; error_exit (and
// emit_message for a warning) jumps back there and the step returns false.
// The libjpeg structures are members of an RAII object owned by the caller's
// frame, so the jump skips no destructor, and jpeg_destroy_* always runs.
// The stepping functions hold no objects with destructors of their own.

namespace {

// Legitimate progressive pictures have about ten scans; a crafted stream can
// declare thousands, each a pass over the whole picture.
constexpr int MaxScans = 100;

struct ErrorTrap
{
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

ErrorTrap &trapOf(j_common_ptr info)
{
    return *reinterpret_cast<ErrorTrap *>(info->err);
}

[[noreturn]] void leaveOnError(j_common_ptr info)
{
    ErrorTrap &trap = trapOf(info);
    trap.manager.format_message(info, trap.message);
    std::longjmp(trap.jump, 1);
}

// Level -1 is a warning: corrupt or truncated data that libjpeg would paper
// over with grey. Any of them ends the call. Levels 0 and up are traces.
void leaveOnWarning(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    ++info->err->num_warnings;
    leaveOnError(info);
}

void discardOutput(j_common_ptr) {}

void armTrap(ErrorTrap &trap)
{
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = leaveOnError;
    trap.manager.emit_message = leaveOnWarning;
    trap.manager.output_message = discardOutput;
    trap.message[0] = '\0';
}

QString failure(const ErrorTrap &trap, const QString &what)
{
    return QStringLiteral("%1 (%2)").arg(what, QString::fromUtf8(trap.message));
}

void stopAfterTooManyScans(j_common_ptr info)
{
    auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (!info->is_decompressor || decompress->input_scan_number <= MaxScans)
        return;
    ErrorTrap &trap = trapOf(info);
    std::snprintf(trap.message, sizeof trap.message, "more than %d scans", MaxScans);
    std::longjmp(trap.jump, 1);
}

// ---- Decoding ---------------------------------------------------------------

class Decompression
{
public:
    explicit Decompression(const QByteArray &data)
        : m_data(data)
    {
        armTrap(m_trap);
        m_info.err = &m_trap.manager;
        m_progress.progress_monitor = stopAfterTooManyScans;
    }
    ~Decompression() { jpeg_destroy_decompress(&m_info); }
    Q_DISABLE_COPY_MOVE(Decompression)

    bool readHeader();
    bool readPixels(QImage &image);

    const JpegHeader &header() const { return m_header; }
    QString failure() const { return ::failure(m_trap, QStringLiteral("poškozená data JPEG")); }

private:
    jpeg_decompress_struct m_info{};
    ErrorTrap m_trap{};
    jpeg_progress_mgr m_progress{};
    const QByteArray &m_data;
    JpegHeader m_header;
};

bool Decompression::readHeader()
{
    if (setjmp(m_trap.jump))
        return false;
    jpeg_create_decompress(&m_info);   // zeroes everything but err
    m_info.progress = &m_progress;
    jpeg_mem_src(&m_info, reinterpret_cast<const unsigned char *>(m_data.constData()),
                 static_cast<unsigned long>(m_data.size()));
    jpeg_read_header(&m_info, TRUE);   // TRUE: a stream without a picture is an error
    // Must be asked now: once decoding has finished it no longer tells.
    m_header.progressive = jpeg_has_multiple_scans(&m_info) != 0;
    m_header.width = static_cast<int>(m_info.image_width);
    m_header.height = static_cast<int>(m_info.image_height);
    m_header.components = m_info.num_components;
    m_header.precision = m_info.data_precision;
    return true;
}

// `image` was made from the header's size before this step armed its trap.
bool Decompression::readPixels(QImage &image)
{
    if (setjmp(m_trap.jump))
        return false;
    m_info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&m_info);
    if (m_info.output_width != static_cast<JDIMENSION>(image.width())
        || m_info.output_height != static_cast<JDIMENSION>(image.height())
        || m_info.output_components != 3) {
        std::snprintf(m_trap.message, sizeof m_trap.message, "unexpected output layout");
        return false;
    }
    while (m_info.output_scanline < m_info.output_height) {
        // One row at a time: QImage rows are padded to bytesPerLine().
        JSAMPROW row = image.scanLine(static_cast<int>(m_info.output_scanline));
        if (jpeg_read_scanlines(&m_info, &row, 1) != 1) {
            std::snprintf(m_trap.message, sizeof m_trap.message, "no scanline returned");
            return false;
        }
    }
    jpeg_finish_decompress(&m_info);
    return true;
}

bool withinLimits(const JpegHeader &header, qint64 maxPixels)
{
    return header.width > 0 && header.height > 0
        && header.width <= JpegMaxSide && header.height <= JpegMaxSide
        && qint64(header.width) * header.height <= maxPixels;
}

// ---- Encoding ---------------------------------------------------------------

// Collects libjpeg's output in a QByteArray owned by the caller's frame.
// (jpeg_mem_dest would leave the buffer's ownership unclear after an error.)
struct ByteSink
{
    jpeg_destination_mgr manager;  // first: libjpeg hands back a pointer to it
    QByteArray *bytes;
    std::array<JOCTET, std::size_t(16) * 1024> chunk;
};

ByteSink &sinkOf(j_compress_ptr info)
{
    return *reinterpret_cast<ByteSink *>(info->dest);
}

void startSink(j_compress_ptr info)
{
    ByteSink &sink = sinkOf(info);
    sink.manager.next_output_byte = sink.chunk.data();
    sink.manager.free_in_buffer = sink.chunk.size();
}

boolean flushFullChunk(j_compress_ptr info)
{
    ByteSink &sink = sinkOf(info);
    sink.bytes->append(reinterpret_cast<const char *>(sink.chunk.data()),
                       static_cast<qsizetype>(sink.chunk.size()));
    startSink(info);
    return TRUE;
}

void flushLastChunk(j_compress_ptr info)
{
    ByteSink &sink = sinkOf(info);
    sink.bytes->append(reinterpret_cast<const char *>(sink.chunk.data()),
                       static_cast<qsizetype>(sink.chunk.size() - sink.manager.free_in_buffer));
}

class Compression
{
public:
    Compression()
    {
        armTrap(m_trap);
        m_info.err = &m_trap.manager;
        m_sink.manager.init_destination = startSink;
        m_sink.manager.empty_output_buffer = flushFullChunk;
        m_sink.manager.term_destination = flushLastChunk;
        m_sink.bytes = &m_bytes;
    }
    ~Compression() { jpeg_destroy_compress(&m_info); }
    Q_DISABLE_COPY_MOVE(Compression)

    bool write(const QImage &rgb, int quality);

    const QByteArray &bytes() const { return m_bytes; }
    QString failure() const { return ::failure(m_trap, QStringLiteral("chyba kódování JPEG")); }

private:
    jpeg_compress_struct m_info{};
    ErrorTrap m_trap{};
    ByteSink m_sink{};
    QByteArray m_bytes;
};

// `rgb` is Format_RGB888.
bool Compression::write(const QImage &rgb, int quality)
{
    if (setjmp(m_trap.jump))
        return false;
    jpeg_create_compress(&m_info);     // zeroes everything but err
    m_info.dest = &m_sink.manager;
    m_info.image_width = static_cast<JDIMENSION>(rgb.width());
    m_info.image_height = static_cast<JDIMENSION>(rgb.height());
    m_info.input_components = 3;
    m_info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&m_info);
    jpeg_set_quality(&m_info, quality, TRUE);
    for (int c = 0; c < m_info.num_components; ++c) {
        m_info.comp_info[c].h_samp_factor = 1;
        m_info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_simple_progression(&m_info);
    jpeg_start_compress(&m_info, TRUE);
    while (m_info.next_scanline < m_info.image_height) {
        // libjpeg only reads the row; its API just lacks the const.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(m_info.next_scanline)));
        jpeg_write_scanlines(&m_info, &row, 1);
    }
    jpeg_finish_compress(&m_info);
    return true;
}

template<typename Result>
Result failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return Result();
}

} // namespace

std::optional<JpegHeader> readJpegHeader(const QByteArray &data, QString *error)
{
    if (data.isEmpty())
        return failWith<std::optional<JpegHeader>>(error, QStringLiteral("prázdná data"));
    Decompression jpeg(data);
    if (!jpeg.readHeader())
        return failWith<std::optional<JpegHeader>>(error, jpeg.failure());
    return jpeg.header();
}

QImage decodeJpeg(const QByteArray &data, QString *error, qint64 maxPixels)
{
    if (data.isEmpty())
        return failWith<QImage>(error, QStringLiteral("prázdná data"));
    Decompression jpeg(data);
    if (!jpeg.readHeader())
        return failWith<QImage>(error, jpeg.failure());
    const JpegHeader &header = jpeg.header();
    if (!withinLimits(header, maxPixels)) {
        return failWith<QImage>(error, QStringLiteral("obrázek %1 × %2 je příliš velký")
                                           .arg(header.width).arg(header.height));
    }
    QImage image(header.width, header.height, QImage::Format_RGB888);
    if (image.isNull()) {
        return failWith<QImage>(error, QStringLiteral("nedostatek paměti pro obrázek %1 × %2")
                                           .arg(header.width).arg(header.height));
    }
    if (!jpeg.readPixels(image))
        return failWith<QImage>(error, jpeg.failure());
    return image;
}

QByteArray encodeProgressiveJpeg(const QImage &image, int quality, QString *error)
{
    if (image.isNull())
        return failWith<QByteArray>(error, QStringLiteral("prázdný obrázek"));
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    Compression jpeg;
    if (!jpeg.write(rgb, std::clamp(quality, 1, 100)))
        return failWith<QByteArray>(error, jpeg.failure());
    return jpeg.bytes();
}
