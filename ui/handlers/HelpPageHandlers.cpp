#include "ui/TForm1.h"

#include "ui/TileWidgets.h"
#include "media/picture/HelpPictures.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Puts the page's picture into `label` on first use. False, with the reason,
// when it cannot be decoded.
bool loadPicture(QLabel *label, HelpPage page, QString *error)
{
    if (!label->pixmap().isNull())
        return true;
    const QPixmap picture = helpPicture(page, error);
    if (picture.isNull())
        return false;
    label->setPixmap(picture);
    return true;
}

} // namespace

void TForm1::setTilesVisible(bool visible)
{
    // Only the panels: each tile comes back exactly as it was, editors or
    // labels included.
    for (int slot = 0; slot < slotCount; ++slot)
        panel_[slot]->setVisible(visible);
}

void TForm1::napovedaClick(QObject *)
{
    QString error;
    switch (helpPage) {
    case 0:
        if (!loadPicture(popis, HelpPage::Description, &error)) {
            showError(error);
            return;
        }
        setTilesVisible(false);
        popis->show();
        napoveda->setText(QStringLiteral("Další"));
        helpPage = 1;
        return;
    case 1:
        if (!loadPicture(obrazek, HelpPage::TileImages, &error)) {
            popis->hide();
            setTilesVisible(true);
            napoveda->setText(QStringLiteral("Nápověda"));
            helpPage = 0;
            showError(error);
            return;
        }
        popis->hide();
        obrazek->show();
        napoveda->setText(QStringLiteral("Další"));
        helpPage = 2;
        return;
    default:
        setTilesVisible(true);
        obrazek->hide();
        napoveda->setText(QStringLiteral("Nápověda"));
        helpPage = 0;
        return;
    }
}
