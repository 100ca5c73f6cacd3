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
};

void TestInstance::bringToFront_data()
{
    QTest::addColumn<Qt::WindowStates>("before");
    QTest::addColumn<bool>("hidden");  // hidden to the tray
    QTest::addColumn<Qt::WindowStates>("after");
    QTest::newRow("behind other windows") << Qt::WindowStates() << false << Qt::WindowStates(Qt::WindowActive);
    QTest::newRow("minimised") << Qt::WindowStates(Qt::WindowMinimized) << false
                               << Qt::WindowStates(Qt::WindowActive);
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
    window.setWindowState(before);
    if (hidden)
        window.hide();

    ::bringToFront(window);
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowState() & ~Qt::WindowActive, after & ~Qt::WindowActive);
    QVERIFY(!window.isMinimized());
}

QTEST_MAIN(TestInstance)
#include "tst_instance.moc"
