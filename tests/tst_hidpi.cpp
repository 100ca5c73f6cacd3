// The side panel at the scale factor the test runs with (QT_SCALE_FACTOR,
// one ctest entry per factor): every text is drawn in a face that scales and
// lies inside its control, measured on the control's own picture.

#include "support/TestSupport.h"

#include "media/speech/ModuleSpeech.h"
#include "media/speech/SpokenAlerts.h"
#include "notify/DesktopNotifier.h"
#include "store/DesktopSettings.h"
#include "ui/settings/DesktopPreferences.h"
#include "ui/settings/SettingsDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QtMath>

namespace {

// The controls of the side panel that carry a text.
QList<QWidget *> sidePanelTexts(TForm1 &w)
{
    return {w.caszvoneni, w.minbox,   w.prubox,   w.maxbox,  w.uloz_budik, w.vymazall,
            w.budikbox,   w.cesta,    w.vlastnibox, w.prehrat, w.napoveda,  w.porestartu_but};
}

QString textOf(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    return qobject_cast<const QAbstractButton *>(control)->text();
}

// Where a control draws its text, in its own coordinates.
QRect textArea(QWidget *control)
{
    if (auto *box = qobject_cast<QCheckBox *>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    }
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // Inside the bevel, whose dark edge is no text.
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).adjusted(1, 1, -1, -1);
    }
    return control->rect();
}

// The bounding box of the glyphs' ink (pixels far from the background at
// the area's top left corner in some channel), in logical coordinates.
QRectF inkBox(const QImage &image, const QRect &area, qreal ratio)
{
    const QRect device = QRect(QPoint(qCeil(area.left() * ratio), qCeil(area.top() * ratio)),
                               QPoint(qFloor((area.right() + 1) * ratio) - 1, qFloor((area.bottom() + 1) * ratio) - 1))
                             .intersected(image.rect());
    const QRgb background = image.pixel(device.topLeft());
    const auto differs = [background](QRgb pixel) {
        return qMax(qMax(qAbs(qRed(pixel) - qRed(background)), qAbs(qGreen(pixel) - qGreen(background))),
                    qAbs(qBlue(pixel) - qBlue(background)))
               >= 40;
    };
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = device.top(); y <= device.bottom(); ++y) {
        for (int x = device.left(); x <= device.right(); ++x) {
            if (!differs(image.pixel(x, y)))
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    if (right < 0)
        return {};
    return QRectF(left / ratio, top / ratio, (right - left + 1) / ratio, (bottom - top + 1) / ratio);
}

} // namespace

class TestHiDpi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sidePanelTextsFit();
    void settingsDialogTextsFit();
};

void TestHiDpi::sidePanelTextsFit()
{
    WindowFixture f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
    const qreal ratio = f->devicePixelRatioF();
    QVERIFY2(qFuzzyCompare(ratio, qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble()),
             qPrintable(QString::number(ratio)));

    // The whole window as on screen, in device pixels.
    const QImage screenshot = f->grab().toImage();
    QCOMPARE(screenshot.devicePixelRatio(), ratio);
    if (const QString keep = qEnvironmentVariable("QUORVANTEL_HIDPI_SCREENSHOT"); !keep.isEmpty())
        screenshot.save(keep);
    for (QWidget *control : sidePanelTexts(f.window())) {
        const QString name = control->objectName();
        const QFontInfo face(control->font());
        // Above 1x only an outline face draws at the size asked for; a bitmap
        // strike is drawn small and spread out.
        if (ratio > 1.0)
            QVERIFY2(QFontDatabase::isSmoothlyScalable(face.family(), face.styleName()),
                     qPrintable(name + QStringLiteral(": ") + face.family()));

        const QPoint origin = control->mapTo(&f.window(), QPoint(0, 0));
        const QRect area = textArea(control).translated(origin);
        const QRectF ink = inkBox(screenshot, area, ratio).translated(-origin);
        QVERIFY2(!ink.isEmpty(), qPrintable(name));
        // The glyphs fill about the height the font's metrics promise: not a
        // small bitmap in a large box.
        const QFontMetricsF metrics(control->font());
        QVERIFY2(ink.height() >= 0.6 * metrics.capHeight(),
                 qPrintable(QStringLiteral("%1: ink %2 high, cap height %3")
                                .arg(name).arg(ink.height()).arg(metrics.capHeight())));
        // ... and lies inside the control, with its text's full advance.
        const QRectF text = metrics.boundingRect(textOf(control).remove(u'&'));
        QVERIFY2(text.width() <= area.width() + 0.5,
                 qPrintable(QStringLiteral("%1: text %2 wide in %3").arg(name).arg(text.width()).arg(area.width())));
        // Scaled, no ink on the control's top or bottom row: there it is cut
        // off (a caron, a descender). At 1x the bitmap face is as designed.
        const qreal edge = ratio > 1.0 ? 0.5 : 0.0;
        QVERIFY2(QRectF(control->rect()).adjusted(0, edge, 0, -edge).contains(ink),
                 qPrintable(QStringLiteral("%1: ink %2,%3 %4x%5 outside %6x%7")
                                .arg(name).arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())
                                .arg(control->width()).arg(control->height())));
        // Not spread out: the ink is no wider than the text's advance.
        QVERIFY2(ink.width() <= text.width() + 2.0,
                 qPrintable(QStringLiteral("%1: ink %2 wide, text %3").arg(name).arg(ink.width()).arg(text.width())));
    }
}

// "Nastavení" lays itself out: at the scale, each label and box shows its
// whole text.
void TestHiDpi::settingsDialogTextsFit()
{
    WindowFixture f;
    DesktopSettingsStore settings(f.store());
    DesktopNotifier notifier(f.model(), QDBusConnection(QStringLiteral("none")));
    ModuleSpeech speech{QStringList{}};
    SpokenAlerts alerts(f.model(), speech);
    DesktopPreferences preferences(f.window(), f.model(), settings, notifier, alerts, speech, f.messages);
    SettingsDialog dialog(preferences, &f.window());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (const QString keep = qEnvironmentVariable("QUORVANTEL_HIDPI_SETTINGS_SCREENSHOT"); !keep.isEmpty())
        dialog.grab().save(keep);
    const auto controls = dialog.findChildren<QWidget *>();
    int checked = 0;
    for (QWidget *control : controls) {
        if (!control->isVisible())
            continue;
        QRect area;
        QString text;
        if (auto *box = qobject_cast<QCheckBox *>(control)) {
            area = textArea(box);
            text = box->text();
        } else if (auto *button = qobject_cast<QPushButton *>(control)) {
            area = textArea(button);
            text = button->text();
        } else if (auto *label = qobject_cast<QLabel *>(control); label && !label->text().isEmpty()) {
            area = label->contentsRect();
            text = label->text();
            if (label->wordWrap()) {
                QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(text));
                ++checked;
                continue;
            }
        } else {
            continue;
        }
        const QRectF bounds = QFontMetricsF(control->font()).boundingRect(text.remove(u'&'));
        QVERIFY2(bounds.width() <= area.width() + 0.5 && bounds.height() <= area.height() + 0.5,
                 qPrintable(QStringLiteral("%1: %2x%3 in %4x%5")
                                .arg(text).arg(bounds.width()).arg(bounds.height()).arg(area.width())
                                .arg(area.height())));
        ++checked;
    }
    QVERIFY(checked > 0);
}

QTEST_MAIN(TestHiDpi)
#include "tst_hidpi.moc"
