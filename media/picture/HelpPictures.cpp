/*
 * Supplies the help pictures as pixmaps, decoding each from its embedded JPEG when the pixmap
 * cache does not hold it. A page number gives both the cache key and the resource path; the bytes
 * then pass through decodeHelpPicture(), which words decoder problems for the user.
 */
#include "media/picture/HelpPictures.h"

#include "media/picture/JpegDecoder.h"

#include <QFile>
#include <QPixmapCache>

namespace {

QString cacheKey(HelpPage page)
{
    return QStringLiteral("quorvantel/help/%1").arg(static_cast<int>(page));
}

// "Obrázek nápovědy nelze načíst: poškozená data JPEG (...).\nZdroj: :/help/popis.jpg"
QString cannotLoad(const QString &source, const QString &problem)
{
    return QStringLiteral("Obrázek nápovědy nelze načíst: %1.\nZdroj: %2").arg(problem, source);
}

} // namespace

QString helpPicturePath(HelpPage page)
{
    switch (page) {
    case HelpPage::Description:
        return QStringLiteral(":/help/popis.jpg");
    case HelpPage::TileImages:
        return QStringLiteral(":/help/obrazek.jpg");
    }
    // Reached only by a value outside the enumerators; helpPicture() reports the empty path as a
    // missing picture.
    return QString();
}

QImage decodeHelpPicture(const QByteArray &data, const QString &source, QString *error)
{
    QString problem;
    QImage image = decodeJpeg(data, &problem);
    if (image.isNull() && error)
        *error = cannotLoad(source, problem);
    return image;
}

QPixmap helpPicture(HelpPage page, QString *error)
{
    QPixmap picture;
    if (QPixmapCache::find(cacheKey(page), &picture))
        return picture;

    const QString path = helpPicturePath(page);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = cannotLoad(path, QStringLiteral("chybí v programu"));
        return QPixmap();
    }
    // The decoding step has already filled `error`. Failures are not cached, so the next call
    // tries again.
    const QImage image = decodeHelpPicture(file.readAll(), path, error);
    if (image.isNull())
        return QPixmap();
    picture = QPixmap::fromImage(image);
    QPixmapCache::insert(cacheKey(page), picture);
    return picture;
}
