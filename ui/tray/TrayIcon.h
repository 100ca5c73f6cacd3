#pragma once

#include <QList>
#include <QMenu>
#include <QObject>
#include <QStringList>

class DesktopNotifier;
class DesktopSettingsStore;
class MessageSink;
class QAction;
class QActionGroup;
class QSystemTrayIcon;
class QTimer;
class SlotModel;
class TForm1;

// The icon in the system tray: the nearest spawns in its tooltip and menu,
// showing and hiding the window, "Budík", the desktop settings and the end
// of the program. It follows the model; it has no timer of its own.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    static constexpr int MenuEntries = 10;

    TrayIcon(TForm1 &window, SlotModel &model, DesktopSettingsStore &settings, DesktopNotifier &notifier,
             MessageSink &messages, QObject *parent = nullptr);
    ~TrayIcon() override;
    Q_DISABLE_COPY_MOVE(TrayIcon)

    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu; }
    // Adds an entry (such as guild sharing) to the menu, before "Ukončit".
    void addGuildAction(QAction *action);
    // Adds "Nastavení…" to the menu, before "Ukončit".
    void addSettingsAction(QAction *action) { m_menu->insertAction(m_quit, action); }
    // Guild sharing's state for the tooltip and the menu: its Czech status
    // and the members online; an empty status hides both (sharing off).
    void setGuildStatus(const QString &status, const QStringList &members);

    // Brings the tooltip and the menu up to date with the model and the window.
    void refreshToolTip();
    void refreshMenu();

    // Menu commands, also for tests.
    void toggleWindow();
    void setNotifications(bool on);
    void setWarningMinutes(int minutes);

private:
    void buildMenu();

    TForm1 &m_window;
    SlotModel &m_model;
    DesktopSettingsStore &m_settings;
    DesktopNotifier &m_notifier;
    MessageSink &m_messages;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    QTimer *m_refresh = nullptr;       // coalesces a tick's changes into one refresh
    bool m_toolTipStale = false;       // the next refresh sets the tooltip anew
    QAction *m_heading = nullptr;
    QAction *m_entriesEnd = nullptr;   // the separator after the spawn entries
    QList<QAction *> m_entries;
    QAction *m_showHide = nullptr;
    QAction *m_alarm = nullptr;
    QAction *m_notifications = nullptr;
    QActionGroup *m_warningGroup = nullptr;
    QAction *m_quit = nullptr;
    QAction *m_guildStatus = nullptr;
    QAction *m_guildMembers = nullptr;
    QString m_guildStatusText;
};
