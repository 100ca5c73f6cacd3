#pragma once

#include "store/DesktopSettings.h"

#include <QDBusConnection>

#include <memory>

class DesktopNotifier;
class MessageSink;
class SettingsStore;
class SlotModel;
class TForm1;
class TrayIcon;

// The window's desktop parts: notifications of ring moments on the session
// bus, the tray icon where the desktop has a tray, and their settings.
// Destroy it before the window.
class DesktopIntegration
{
public:
    DesktopIntegration(TForm1 &window, SlotModel &model, SettingsStore &store, MessageSink &messages,
                       const QDBusConnection &bus, bool withTray);
    ~DesktopIntegration();
    Q_DISABLE_COPY_MOVE(DesktopIntegration)

    DesktopNotifier &notifier() { return *m_notifier; }
    DesktopSettingsStore &settings() { return m_settings; }
    // Null when the desktop has no system tray.
    TrayIcon *tray() { return m_tray.get(); }

private:
    DesktopSettingsStore m_settings;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<TrayIcon> m_tray;
};

// Loads the desktop settings into the model and the notifier, connects a
// click on a notification to showing the window, and shows the tray icon
// when a system tray is available.
std::unique_ptr<DesktopIntegration> installDesktopIntegration(TForm1 &window, SlotModel &model,
                                                              SettingsStore &store, MessageSink &messages);
