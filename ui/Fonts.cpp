#include "ui/Fonts.h"

#include "ui/ClassicStyle.h"

#include <QApplication>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <vector>

void installDesignFonts()
{
    // Debian's fonts-wine ships metric-compatible Tahoma and MS Sans Serif
    // outside fontconfig's folders: load them so the labels and controls get
    // the widths they were laid out for. Without them DejaVu Sans stands in.
    //
    // MS Sans Serif is a bitmap face with strikes at 13, 16 and 20 pixels
    // only: on a screen scaled above 1x it is drawn small and spread out.
    // There Tahoma, its outline successor of the same look, stands in.
    const bool scaled = qGuiApp && qGuiApp->devicePixelRatio() > 1.0;
    std::vector<const char *> wineFonts{"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};
    if (!scaled)
        wineFonts.push_back("/usr/share/wine/fonts/ms_sans_serif.ttf");
    bool haveWineFonts = true;
    for (const char *path : wineFonts) {
        if (!QFile::exists(QLatin1String(path)) || QFontDatabase::addApplicationFont(QLatin1String(path)) < 0)
            haveWineFonts = false;
    }
    if (!haveWineFonts) {
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    } else if (scaled) {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"));
    }
    // Comic Neue is drawn after Comic Sans MS and has its proportions.
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
}

void installDesignLook()
{
    installDesignFonts();
    QApplication::setStyle(new ClassicStyle);  // the application takes ownership
}
