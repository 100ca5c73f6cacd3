/*
 * Compresses a QImage to a progressive JPEG held in memory. The picture is converted to packed
 * RGB, one Compression object feeds it to libjpeg row by row, and the output gathers in a fixed
 * chunk that is appended to a QByteArray as it fills and once more at the end. libjpeg's fatal
 * errors jump back into write(), which returns false; the caller then takes the message from the
 * same trap.
 */
#include "jpeg/JpegEncoder.h"

#include "media/picture/JpegErrorTrap.h"

#include <algorithm>
#include <array>

namespace {

// Collects libjpeg's output in a QByteArray owned by the caller's frame.
// (jpeg_mem_dest would leave the buffer's ownership unclear after an error.)
struct ByteSink
{
    jpeg_destination_mgr manager;  // first: libjpeg hands back a pointer to it
    QByteArray *bytes;
    // Output of 40000 bytes, for example, arrives as two full chunks of 16384 and a last one of
    // 7232.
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

// libjpeg calls this when the chunk is full, so all of it is appended without looking at
// free_in_buffer. Resetting the pointers lets the next bytes overwrite the chunk.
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
        armJpegTrap(m_trap);
        m_info.err = &m_trap.manager;
        m_sink.manager.init_destination = startSink;
        m_sink.manager.empty_output_buffer = flushFullChunk;
        m_sink.manager.term_destination = flushLastChunk;
        m_sink.bytes = &m_bytes;
    }
    // Also fine when write() never ran: m_info starts zeroed, and libjpeg skips an object without
    // a memory manager.
    ~Compression() { jpeg_destroy_compress(&m_info); }
    // m_info and m_sink point into this very object, so a copy would refer to the original's
    // members.
    Q_DISABLE_COPY_MOVE(Compression)

    bool write(const QImage &rgb, int quality);

    const QByteArray &bytes() const { return m_bytes; }
    QString failure() const { return jpegFailure(m_trap, QStringLiteral("chyba kódování JPEG")); }

private:
    jpeg_compress_struct m_info{};
    JpegErrorTrap m_trap{};
    ByteSink m_sink{};
    QByteArray m_bytes;
};

// `rgb` is Format_RGB888.
bool Compression::write(const QImage &rgb, int quality)
{
    // Has to precede the first libjpeg call, since an error in any of them lands here. The jump
    // runs no destructors, so objects that need one belong outside this function.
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
    // Must follow jpeg_set_defaults(), which would otherwise leave the colour components at half
    // resolution in both directions.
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

QByteArray failed(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return {};
}

} // namespace

QByteArray encodeProgressiveJpeg(const QImage &image, int quality, QString *error)
{
    if (image.isNull())
        return failed(error, QStringLiteral("prázdný obrázek"));
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    Compression jpeg;
    // A quality of 0 becomes 1, and 150 becomes 100.
    if (!jpeg.write(rgb, std::clamp(quality, 1, 100)))
        return failed(error, jpeg.failure());
    return jpeg.bytes();
}
