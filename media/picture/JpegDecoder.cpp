/*
 * Turns JPEG bytes in memory into header facts or a whole RGB image, with every failure returned
 * as text. One Decompression object serves one call: readHeader() must succeed first, then
 * decodeJpeg() checks the size and allocates the image, and readPixels() fills it. An error inside
 * libjpeg jumps back to the step that is running, which returns false, and failure() words the
 * message kept in the trap.
 */
#include "media/picture/JpegDecoder.h"

#include "media/picture/JpegErrorTrap.h"

namespace {

// Legitimate progressive pictures have about ten scans; a crafted stream can
// declare thousands, each a pass over the whole picture.
constexpr int MaxScans = 100;

// libjpeg calls this as its progress monitor while it works through the data. Scan 100 still
// passes; at scan 101 it leaves by the same jump as a decoding error, with its own message.
void stopAfterTooManyScans(j_common_ptr info)
{
    auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (!info->is_decompressor || decompress->input_scan_number <= MaxScans)
        return;
    JpegErrorTrap &trap = jpegTrapOf(info);
    std::snprintf(trap.message, sizeof trap.message, "more than %d scans", MaxScans);
    std::longjmp(trap.jump, 1);
}

// ---- Decoding ---------------------------------------------------------------

class Decompression
{
public:
    // `data` is held by reference and libjpeg reads straight from its bytes, so it must outlive
    // this object.
    explicit Decompression(const QByteArray &data)
        : m_data(data)
    {
        armJpegTrap(m_trap);
        m_info.err = &m_trap.manager;
        m_progress.progress_monitor = stopAfterTooManyScans;
    }
    ~Decompression() { jpeg_destroy_decompress(&m_info); }
    Q_DISABLE_COPY_MOVE(Decompression)

    bool readHeader();
    bool readPixels(QImage &image);

    const JpegHeader &header() const { return m_header; }
    QString failure() const { return jpegFailure(m_trap, QStringLiteral("poškozená data JPEG")); }

private:
    jpeg_decompress_struct m_info{};
    JpegErrorTrap m_trap{};
    jpeg_progress_mgr m_progress{};
    const QByteArray &m_data;
    JpegHeader m_header;
};

bool Decompression::readHeader()
{
    // setjmp() returns 0 when armed and non-zero when an error jumps back here. The target is
    // valid only while this function runs, so each step arms its own. The jump skips destructors:
    // create no object that needs one below this line.
    if (setjmp(m_trap.jump))
        return false;
    jpeg_create_decompress(&m_info);   // zeroes everything but err
    // Has to follow the create call, which would wipe the pointer and with it the scan limit.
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
    // Reading the header sets a default output colour space, so this comes after it and before
    // decompression starts.
    m_info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&m_info);
    // The loop below writes whole rows into the image, so width, height and three bytes per pixel
    // must agree, or a row could run past its buffer.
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
    // Reads on to the end of the stream, so damage after the last row still fails the picture.
    jpeg_finish_decompress(&m_info);
    return true;
}

bool withinLimits(const JpegHeader &header, qint64 maxPixels)
{
    // With the default limit of 16777216 pixels, 8192 × 2048 just passes and 8192 × 2049 is
    // refused, though both sides are allowed.
    return header.width > 0 && header.height > 0
        && header.width <= JpegMaxSide && header.height <= JpegMaxSide
        && qint64(header.width) * header.height <= maxPixels;
}

template<typename Result>
Result failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    // A default Result is the failure value: an empty optional or a null QImage.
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
    // Rows may already be filled when this fails; the partial image is dropped and a null one
    // returned.
    if (!jpeg.readPixels(image))
        return failWith<QImage>(error, jpeg.failure());
    return image;
}
