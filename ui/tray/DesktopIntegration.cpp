#include "ui/tray/DesktopIntegration.h"

#include "core/SlotModel.h"
#include "notify/DesktopNotifier.h"
#include "store/SettingsStore.h"
#include "ui/MessageSink.h"
#include "ui/TForm1.h"
#include "ui/tray/TrayIcon.h"

#include <QSystemTrayIcon>

DesktopIntegration::DesktopIntegration(TForm1 &window, SlotModel &model, SettingsStore &store,
                                       MessageSink &messages, const QDBusConnection &bus, bool withTray)
    : m_settings(store.database())
{
    const DesktopSettings loaded = m_settings.load();
    model.setWarningMinutes(loaded.warningMinutes);
    m_notifier = std::make_unique<DesktopNotifier>(model, bus);
    m_notifier->setEnabled(loaded.notificationsOn);
    QObject::connect(m_notifier.get(), &DesktopNotifier::activationRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    if (withTray) {
        m_tray = std::make_unique<TrayIcon>(window, model, m_settings, *m_notifier, messages);
        m_tray->icon()->show();
    }
}

DesktopIntegration::~DesktopIntegration() = default;

std::unique_ptr<DesktopIntegration> installDesktopIntegration(TForm1 &window, SlotModel &model,
                                                              SettingsStore &store, MessageSink &messages)
{
    return std::make_unique<DesktopIntegration>(window, model, store, messages, QDBusConnection::sessionBus(),
                                                QSystemTrayIcon::isSystemTrayAvailable());
}
