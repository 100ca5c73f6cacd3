#include "ui/VclColor.h"

#include <QGuiApplication>
#include <QPalette>

QColor toQColor(TColor colour)
{
    if ((colour & 0xFF000000u) == 0xFF000000u) {
        // System colours follow the platform's palette; the tiles only use
        // the button face.
        return QGuiApplication::palette().color(QPalette::Button);
    }
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}
