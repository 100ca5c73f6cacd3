#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

// The two pictures the "Nápověda" button pages through, embedded as JPEG
// resources. The numbers match the window's help page counter.
enum class HelpPage {
    Description = 1,  // ":/help/popis.jpg": the text page
    TileImages = 2,   // ":/help/obrazek.jpg": the annotated tiles
};

// The resource path of `page`.
QString helpPicturePath(HelpPage page);

// The picture of `page`, decoded on first use and kept in QPixmapCache.
// On failure returns a null pixmap and, when `error` is given, a Czech
// message for the user. GUI thread only.
QPixmap helpPicture(HelpPage page, QString *error = nullptr);

// Decodes JPEG `data` read from `source` (named in the message); on failure
// a null image and the message helpPicture() shows.
QImage decodeHelpPicture(const QByteArray &data, const QString &source, QString *error = nullptr);
