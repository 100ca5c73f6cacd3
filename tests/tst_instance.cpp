/*
 * Checks two free functions that matter when the program is started a second time. bringToFront()
 * must make the existing window visible and not minimised, and withAbsoluteImport() must resolve a
 * relative --import path against a given folder before the arguments are handed on. Both tests are
 * driven by tables of input and expected result.
 */
#include "ui/instance/SingleInstance.h"

#include <QTest>
#include <QWidget>

// What a later start does to the running copy's window, however the user
// left it.
class TestInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bringToFront_data();
    void bringToFront();
    void importBecomesAbsolute_data();
    void importBecomesAbsolute();
};

void TestInstance::bringToFront_data()
{
    QTest::addColumn<Qt::WindowStates>("before");
    QTest::addColumn<bool>("hidden");  // hidden to the tray
    QTest::addColumn<Qt::WindowStates>("after");
    QTest::newRow("behind other windows") << Qt::WindowStates() << false << Qt::WindowStates(Qt::WindowActive);
    QTest::newRow("minimised") << Qt::WindowStates(Qt::WindowMinimized) << false
                               << Qt::WindowStates(Qt::WindowActive);
    // Only the minimised bit may go: a window that was maximised before has to come back
    // maximised.
    QTest::newRow("minimised from maximised") << (Qt::WindowMinimized | Qt::WindowMaximized) << false
                                              << (Qt::WindowMaximized | Qt::WindowActive);
    QTest::newRow("hidden to the tray") << Qt::WindowStates() << true << Qt::WindowStates(Qt::WindowActive);
    QTest::newRow("minimised, then hidden") << Qt::WindowStates(Qt::WindowMinimized) << true
                                            << Qt::WindowStates(Qt::WindowActive);
}

void TestInstance::bringToFront()
{
    QFETCH(Qt::WindowStates, before);
    QFETCH(bool, hidden);
    QFETCH(Qt::WindowStates, after);
    QWidget window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The state is set while the window is shown and hiding comes after it, so a row can combine
    // minimised with hidden.
    window.setWindowState(before);
    if (hidden)
        window.hide();

    ::bringToFront(window);
    QVERIFY(window.isVisible());
    // The active flag is masked out on both sides, because the window system decides whether a
    // window really gets the focus.
    QCOMPARE(window.windowState() & ~Qt::WindowActive, after & ~Qt::WindowActive);
    QVERIFY(!window.isMinimized());
}

void TestInstance::importBecomesAbsolute_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("handed");
    QTest::newRow("relative") << QStringList{"--import", "a.reg"} << QStringList{"--import", "/home/hrac/a.reg"};
    // The path is also normalised: "../b.reg" seen from /home/hrac becomes /home/b.reg.
    QTest::newRow("with =") << QStringList{"--import=../b.reg"} << QStringList{"--import=/home/b.reg"};
    QTest::newRow("single dash") << QStringList{"-import", "c.reg"} << QStringList{"-import", "/home/hrac/c.reg"};
    // "a.reg" follows another option and stays relative, and a path that is already absolute is
    // passed through.
    QTest::newRow("absolute stays") << QStringList{"--player", "a.reg", "--import", "/tmp/x.reg"}
                                    << QStringList{"--player", "a.reg", "--import", "/tmp/x.reg"};
    // The option is the last argument, so there is no following element to resolve.
    QTest::newRow("no value") << QStringList{"--import"} << QStringList{"--import"};
    QTest::newRow("others untouched") << QStringList{"--player", "d.reg"} << QStringList{"--player", "d.reg"};
}

// A later start's relative --import names a file in its own folder, not in
// the running copy's.
void TestInstance::importBecomesAbsolute()
{
    QFETCH(QStringList, arguments);
    QTEST(withAbsoluteImport(arguments, QStringLiteral("/home/hrac")), "handed");
}

QTEST_MAIN(TestInstance)
#include "tst_instance.moc"
