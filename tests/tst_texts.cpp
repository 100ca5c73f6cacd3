/*
 * Types, saves and opens dialogs as a user would and compares the texts that result. The Czech Qt
 * catalogue is installed once, before the tests, and the dialog and menu tests depend on it. A
 * modal box blocks its caller, so the checks on it are queued beforehand and run inside the box's
 * own event loop, where they must also close it.
 */
#include "support/TestSupport.h"

#include "ui/Application.h"
#include "ui/alarm/OpenDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// What the user reads: typed values as the editors end them, hostile names
// and hints shown literally, and Qt's own texts in Czech.
class TestTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void respawnTyped_data();
    void respawnTyped();
    void hostileHintsShownLiterally_data();
    void hostileHintsShownLiterally();
    void messageBoxesArePlainText();
    void fileDialogIsCzech();
    void contextMenuIsCzech();

private:
    // Set once by initTestCase. Tests that need the catalogue look at it first, so a missing
    // package is reported as such and not as a wrong text.
    bool m_czech = false;
};

void TestTexts::initTestCase()
{
    // The test runs under LC_ALL=C.UTF-8: the window is Czech all the same.
    m_czech = installCzechQtTranslations(*QCoreApplication::instance());
}

// "shown" is the editor's text after it loses focus; "value" is what the editor returns and what
// the save then puts into the model.
void TestTexts::respawnTyped_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("2000 is not refused and ends at 1440") << 0 << "2000" << 1440 << "1440";
    QTest::newRow("15 stays") << 0 << "15" << 15 << "15";
    QTest::newRow("0 ends at 1") << 0 << "0" << 1 << "1";
    QTest::newRow("0 on an untouched free slot ends at 1") << 46 << "0" << 1 << "1";
    // The field is emptied first and the letters do not get in, so it is still empty when left and
    // ends at the lower limit, 1.
    QTest::newRow("letters are refused") << 0 << "abc" << 1 << "1";
    QTest::newRow("99999 ends at 1440") << 0 << "99999" << 1440 << "1440";
}

void TestTexts::respawnTyped()
{
    QFETCH(int, slot);
    QFETCH(QString, typed);
    QFETCH(int, value);
    QFETCH(QString, shown);
    WindowFixture f;
    f->show();
    f->Menu->setPopupComponent(f->buton_[slot]);
    f->Uprav(nullptr);
    RespawnSpinBox *editor = f->e_respawn_[slot];
    // The spin box keeps its text in an inner line edit, which is where the keys have to go.
    QLineEdit *line = editor->findChild<QLineEdit *>();
    editor->setFocus();
    // Clears the old number first; otherwise the typed digits would be added to it.
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, typed);
    // The spin box settles its text when it loses focus. The event is sent by hand, so the result
    // does not depend on the window system, and sendEvent returns only after it has been handled.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);  // leaving the editor
    QApplication::sendEvent(editor, &leave);
    QCOMPARE(editor->text(), shown);
    QCOMPARE(editor->Value(), value);
    f->Uloz(nullptr);
    QCOMPARE(f.model().settings(slot).respawnMinutes, value);
}

void TestTexts::hostileHintsShownLiterally_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("image of a device") << R"(<img src="/dev/zero">)";
    QTest::newRow("local image") << R"(<img src="resources/quorvantel.png">)";
    QTest::newRow("bold") << "<b>tučně</b>";
    // The entity must stay as typed; showing a bare ampersand would mean the text was read as
    // HTML.
    QTest::newRow("entity") << "Tom &amp; Jerry < 3";
    QTest::newRow("150 characters") << QString(150, QLatin1Char('x'));
}

void TestTexts::hostileHintsShownLiterally()
{
    QFETCH(QString, text);
    WindowFixture f;
    f->Menu->setPopupComponent(f->buton_[7]);
    f->Uprav(nullptr);
    f->e_napoveda_[7]->setText(text);
    // The cut at 17 characters can fall inside a tag: the first row leaves an image tag that is
    // never closed.
    f->e_jmeno_[7]->setText(text.left(17));
    f->Uloz(nullptr);
    f.rebuild();
    // The tooltip Qt renders reads exactly the hint: its rich-text form is
    // the plain text escaped, nothing Qt would load.
    TileButton *button = f->buton_[7];
    // hint() gives the text as entered, while toolTip() holds the escaped form that Qt displays.
    QCOMPARE(button->hint(), text);
    QLabel rendered;
    rendered.setText(button->toolTip());
    QCOMPARE(rendered.textFormat(), Qt::AutoText);
    QTextDocument document;
    document.setHtml(button->toolTip());
    // Markup that Qt accepted would be missing from the plain text, so equality shows that the
    // whole hint is read as characters.
    QCOMPARE(document.toPlainText(), text);
    QVERIFY(!button->toolTip().contains(QLatin1String("<img")));
    QVERIFY(!button->toolTip().contains(QLatin1String("<b>")));
    QCOMPARE(button->text(), text.left(17));
}

void TestTexts::messageBoxesArePlainText()
{
    MessageBoxes boxes;
    const QString text = QStringLiteral("<img src=\"/dev/zero\"> Hodnota „Šéf“");
    // Queued before showMessage, which does not return until the box is closed. The timer fires
    // once the box is up, and the accept at the end lets the test go on.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->buttons().size(), 1);
        box->accept();
    });
    boxes.showMessage(text);
}

void TestTexts::fileDialogIsCzech()
{
    QVERIFY2(m_czech, "Qt's Czech catalogue (qt6-translations-l10n) is not installed");
    WindowFixture f;
    // Filled while the dialog is open and compared after it has closed.
    QString accept, reject, filter;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        // Takes the first button when the box has no standard Open button.
        accept = buttons->button(QDialogButtonBox::Open) ? buttons->button(QDialogButtonBox::Open)->text()
                                                         : buttons->buttons().first()->text();
        reject = buttons->button(QDialogButtonBox::Cancel)->text();
        // The combo box is found by the object name it has inside Qt's own file dialog, so this
        // needs that dialog and not the platform's native one.
        filter = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentText();
        dialog->reject();
    });
    f->OpenDialog1->Execute();
    // The ampersand only marks the shortcut letter, and its place is not part of what is checked.
    QCOMPARE(accept.remove(QLatin1Char('&')), QStringLiteral("Otevřít"));
    QCOMPARE(reject.remove(QLatin1Char('&')), QStringLiteral("Zrušit"));
    QCOMPARE(filter, QStringLiteral("Zvukové soubory wav"));
}

void TestTexts::contextMenuIsCzech()
{
    QVERIFY2(m_czech, "Qt's Czech catalogue (qt6-translations-l10n) is not installed");
    WindowFixture f;
    // createStandardContextMenu leaves the menu to its caller, so the pointer deletes it.
    std::unique_ptr<QMenu> menu(f->e_jmeno_[0]->createStandardContextMenu());
    QStringList texts;
    // An action's text can carry a shortcut mark and, after a tab, the key combination. Both are
    // cut off, so "&Vložit", a tab and "Ctrl+V" becomes "Vložit".
    for (QAction *action : menu->actions())
        texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(texts.contains(QStringLiteral("Vložit")), qPrintable(texts.join(QLatin1Char('|'))));
}

QTEST_MAIN(TestTexts)
#include "tst_texts.moc"
