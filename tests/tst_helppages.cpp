/*
 * Calls the help button's handler and checks which of the tile panels and the two picture labels
 * would show. The first press leads to one picture, the second to the other, the third back to the
 * tiles. The remaining tests change tiles before or during the paging and check that running,
 * editing and alarm state come through it.
 */
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The help button pages through two pictures and back to the tiles, while
// everything else goes on underneath.
class TestHelpPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threePressCycle();
    void tilesComeBackAsTheyWere();
    void timersAndAlarmGoOnUnderThePictures();
};

namespace {

// isVisibleTo() asks whether a panel would show if the window did, so the count holds even without
// the window on screen.
int visiblePanels(WindowFixture &f)
{
    int count = 0;
    for (int slot = 0; slot < f->slotCount; ++slot)
        count += f->panel_[slot]->isVisibleTo(&f.window()) ? 1 : 0;
    return count;
}

} // namespace

void TestHelpPages::threePressCycle()
{
    WindowFixture f;
    struct Page
    {
        const char *caption;
        int panels;
        bool first, second;
    };
    const Page pages[] = {
        {"Další", 0, true, false},
        {"Další", 0, false, true},
        {"Nápověda", 56, false, false},
        {"Další", 0, true, false},
    };
    for (const Page &page : pages) {
        f->napovedaClick(nullptr);
        QCOMPARE(f->napoveda->text(), QString::fromUtf8(page.caption));
        QCOMPARE(visiblePanels(f), page.panels);
        QCOMPARE(f->popis->isVisibleTo(&f.window()), page.first);
        QCOMPARE(f->obrazek->isVisibleTo(&f.window()), page.second);
    }
    QVERIFY(f.messages.errors.isEmpty());
    // Each picture is drawn at its natural size from the control's corner.
    QCOMPARE(f->popis->pixmap().size(), QSize(870, 560));
    // The label is 1 pixel wider and 5 taller than the picture, so QLabel's default vertical
    // centring would move the picture down; top alignment keeps it in the corner.
    QCOMPARE(f->popis->geometry(), QRect(18, 18, 871, 565));
    QCOMPARE(f->popis->alignment(), Qt::AlignLeft | Qt::AlignTop);
}

void TestHelpPages::tilesComeBackAsTheyWere()
{
    WindowFixture f;
    f->Kliknuti(f->buton_[1]);
    f->Menu->setPopupComponent(f->buton_[2]);
    f->Uprav(nullptr);
    for (int press = 0; press < 3; ++press)
        f->napovedaClick(nullptr);
    QVERIFY(f->zbyva_[1]->isVisibleTo(&f.window()));
    QVERIFY(f->e_jmeno_[2]->isVisibleTo(&f.window()));
    QVERIFY(f.model().isEditing(2));
    QVERIFY(!f->zbyva_[3]->isVisibleTo(&f.window()));
}

void TestHelpPages::timersAndAlarmGoOnUnderThePictures()
{
    WindowFixture f;
    f.armAlarm(true, false, false);
    f->Kliknuti(f->buton_[0]);
    f->napovedaClick(nullptr);
    // The kill was at 12:00 and the minimum falls at 12:30, so this tick rings once, with the
    // first picture still up.
    f.tickAt(localMoment(12, 30));
    QCOMPARE(f.sound.plays.size(), 1);
    f->porestartu_butClick(nullptr);  // the option column works on hidden tiles
    QVERIFY(f->slots[5].running);
    f->napovedaClick(nullptr);
    f->napovedaClick(nullptr);
    QCOMPARE(f->panel_[5]->colour(), TileColor::Running);
    QVERIFY(f->panel_[0]->isVisibleTo(&f.window()));
}

QTEST_MAIN(TestHelpPages)
#include "tst_helppages.moc"
