/*
 * Builds the desktop features around the main window from one load of the stored settings and
 * wires them together. The constructor makes the notifier and the speech parts first, then the
 * preferences that refer to them, and the tray icon last, if one is wanted. The settings dialog
 * waits for the first openSettings(). What the smart pointers hold goes with this object, while
 * the actions, the import and export helper and the dialog are children of the window.
 */
#include "ui/tray/DesktopIntegration.h"

#include "core/SlotModel.h"
#include "media/speech/ModuleSpeech.h"
#include "media/speech/SpokenAlerts.h"
#include "notify/DesktopNotifier.h"
#include "store/SettingsStore.h"
#include "ui/MessageSink.h"
#include "ui/TForm1.h"
#include "ui/settings/DesktopPreferences.h"
#include "ui/importexport/ImportExport.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/tray/TrayIcon.h"

#include <QAction>
#include <QSystemTrayIcon>
#include <QTimer>

DesktopIntegration::DesktopIntegration(TForm1 &window, SlotModel &model, SettingsStore &store,
                                       MessageSink &messages, const QDBusConnection &bus, bool withTray)
    : m_window(window), m_settings(store.database()),
      m_importExport(new ImportExport(model, store, window.undoHistory(), messages, &window))
{
    const DesktopSettings loaded = m_settings.load();
    model.setWarningMinutes(loaded.warningMinutes);
    m_notifier = std::make_unique<DesktopNotifier>(model, bus);
    m_notifier->setEnabled(loaded.notificationsOn);
    QObject::connect(m_notifier.get(), &DesktopNotifier::activationRequested, &window, [&window] {
        // showNormal() and not show(), so that a minimised window is restored as well.
        window.showNormal();
        window.raise();
        window.activateWindow();
    });

    // Spoken alerts and the list on top, both off unless stored on.
    m_speech = std::make_unique<ModuleSpeech>();
    m_alerts = std::make_unique<SpokenAlerts>(model, *m_speech);
    // Takes references to the notifier, the alerts and the speech, so it is made after them;
    // declared after them too, it is destroyed before them.
    m_preferences = std::make_unique<DesktopPreferences>(window, model, m_settings, *m_notifier, *m_alerts,
                                                         *m_speech, messages);
    m_preferences->apply(loaded);
    // Covers only speech that was already on in the loaded settings, and only the first timeout.
    if (loaded.speechOn) {
        // The speech module loads once start-up is over, when `delay` first
        // lets a ring through.
        QObject::connect(window.delay, &QTimer::timeout, m_speech.get(), &ModuleSpeech::warmUp,
                         Qt::SingleShotConnection);
    }
    auto *toggleList = new QAction(QStringLiteral("Seznam navrchu"), &window);
    toggleList->setShortcut(DesktopPreferences::ListShortcut);
    toggleList->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(toggleList, &QAction::triggered, m_preferences.get(), &DesktopPreferences::toggleList);
    // The action is put in no menu here, so the window has to hold it for the shortcut to work.
    window.addAction(toggleList);
    m_settingsAction = new QAction(QStringLiteral("Nastavení…"), &window);
    QObject::connect(m_settingsAction, &QAction::triggered, &window, [this] { openSettings(); });

    if (withTray) {
        m_tray = std::make_unique<TrayIcon>(window, model, m_settings, *m_notifier, messages);
        m_tray->addSettingsAction(m_settingsAction);
        m_tray->icon()->show();
    }
}

// The body runs before the members are destroyed, so the preferences are still alive. If the
// dialog was never opened the pointer is null, and deleting that does nothing.
DesktopIntegration::~DesktopIntegration()
{
    // The dialog refers to the preferences, which go before the window.
    delete m_dialog;
}

SettingsDialog *DesktopIntegration::openSettings()
{
    // The requests are connected when the dialog is made, so opening it again does not connect
    // them twice.
    if (!m_dialog) {
        m_dialog = new SettingsDialog(*m_preferences, &m_window);
        QObject::connect(m_dialog, &SettingsDialog::importRequested, m_importExport, &ImportExport::chooseImport);
        QObject::connect(m_dialog, &SettingsDialog::exportRequested, m_importExport, &ImportExport::chooseExport);
        QObject::connect(m_dialog, &SettingsDialog::serverRespawnRequested, m_importExport,
                         &ImportExport::chooseServerRespawn);
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    return m_dialog;
}

std::unique_ptr<DesktopIntegration> installDesktopIntegration(TForm1 &window, SlotModel &model,
                                                              SettingsStore &store, MessageSink &messages)
{
    // The tray is looked for once, here: one that appears later is not picked up.
    return std::make_unique<DesktopIntegration>(window, model, store, messages, QDBusConnection::sessionBus(),
                                                QSystemTrayIcon::isSystemTrayAvailable());
}
