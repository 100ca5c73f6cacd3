#pragma once

#include "store/DesktopSettings.h"

#include <QDBusConnection>

#include <memory>

class DesktopNotifier;
class DesktopPreferences;
class ImportExport;
class MessageSink;
class ModuleSpeech;
class QAction;
class SettingsDialog;
class SpokenAlerts;
class SettingsStore;
class SlotModel;
class TForm1;
class TrayIcon;

// The window's desktop parts: notifications of ring moments on the session
// bus, spoken alerts, the list of next spawns on top, the tray icon where
// the desktop has a tray, and their settings with the "Nastavení" dialog.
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
    DesktopPreferences &preferences() { return *m_preferences; }
    SpokenAlerts &spokenAlerts() { return *m_alerts; }
    // "Nastavení…", for the tile menu (the tray menu has it already).
    QAction *settingsAction() const { return m_settingsAction; }
    // Opens the "Nastavení" dialog (made on first use).
    SettingsDialog *openSettings();
    // "Importovat…" and "Exportovat…" of the dialog.
    ImportExport &importExport() { return *m_importExport; }

private:
    TForm1 &m_window;
    DesktopSettingsStore m_settings;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<ModuleSpeech> m_speech;
    std::unique_ptr<SpokenAlerts> m_alerts;
    std::unique_ptr<DesktopPreferences> m_preferences;
    std::unique_ptr<TrayIcon> m_tray;
    QAction *m_settingsAction = nullptr;   // owned by the window
    SettingsDialog *m_dialog = nullptr;    // owned by the window
    ImportExport *m_importExport = nullptr;  // owned by the window
};

// Loads the desktop settings into the model and the notifier, connects a
// click on a notification to showing the window, and shows the tray icon
// when a system tray is available.
std::unique_ptr<DesktopIntegration> installDesktopIntegration(TForm1 &window, SlotModel &model,
                                                              SettingsStore &store, MessageSink &messages);
