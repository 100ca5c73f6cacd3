#pragma once

#include <QWidget>

class DesktopSettingsStore;
class MessageSink;
class QTimer;
class QTreeWidget;
class SlotModel;

// "Nejbližší spawny": a small window above the others (a tool window, no
// taskbar entry) with the next spawns as the tray lists them: boss, window,
// time left, in the colour of the tile's stage. It follows the model, so
// the ticks update it; a click on a row brings the main window up. It may
// let clicks through to the window below (a game). Its place, size and
// opacity are kept in the store.
class SpawnListWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Rows = 10;

    SpawnListWindow(SlotModel &model, DesktopSettingsStore &settings, QWidget &mainWindow, MessageSink &messages);
    ~SpawnListWindow() override;
    Q_DISABLE_COPY_MOVE(SpawnListWindow)

    // "Propouštět kliknutí": input goes to the window below.
    void setClickThrough(bool on);
    bool clickThrough() const { return testAttribute(Qt::WA_TransparentForMouseEvents); }
    // Percent, 20 to 100.
    void setOpacityPercent(int percent);

    QTreeWidget *list() const { return m_list; }
    // Brings the rows up to date with the model now.
    void refresh();

Q_SIGNALS:
    // The user closed the window (its title bar): the list is switched off.
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void saveGeometryNow();

    SlotModel &m_model;
    DesktopSettingsStore &m_settings;
    QWidget &m_mainWindow;
    MessageSink &m_messages;
    QTreeWidget *m_list = nullptr;
    QTimer *m_refresh = nullptr;       // coalesces a tick's changes into one refresh
    QTimer *m_saveGeometry = nullptr;  // a move or resize is stored once it settles
    bool m_placed = false;             // the stored geometry is applied
};
