#pragma once

#include "core/Countdown.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>

class QDBusServiceWatcher;
class SlotModel;

// Desktop notifications of ring moments over org.freedesktop.Notifications.
// Every call is asynchronous: without a bus or a notification service the
// notifications are simply left out, and the program never waits.
//
// Whether the server reads markup in the body is asked at the start and
// again whenever another program takes the name (a restarted daemon, a
// different one). Until the current server has answered, it is taken to
// read markup, so text from other players is always escaped for it.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    static inline const QString Service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString Path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString Interface = QStringLiteral("org.freedesktop.Notifications");

    DesktopNotifier(SlotModel &model, QDBusConnection bus, QObject *parent = nullptr);

    // "Oznámení na ploše"; on by default.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    // Whether a ring moment gets a notification: with notifications on, as
    // the alarm would ring, and the warning ahead whenever it is asked for.
    bool wanted(RingBox moment) const;

    // The Czech text of the notification of `slot` reaching `moment`.
    static QString bodyText(const SlotModel &model, int slot, RingBox moment);
    // `text` for a notification body, which the server may read as markup:
    // "&", "<" and ">" as entities.
    static QString escapeBody(const QString &text);

    // Sends the notification of `slot` reaching `moment`.
    void notify(int slot, RingBox moment);

Q_SIGNALS:
    // The user clicked one of our notifications: show the window.
    void activationRequested();
    // The service took the notification of `slot` under `id`.
    void notificationSent(int slot, uint id);
    // The call failed (no service, no bus); nothing else happens.
    void notificationFailed(int slot, const QString &errorName);
    // The current server answered GetCapabilities; `bodyMarkup`: it reads
    // markup in the body.
    void capabilitiesRead(bool bodyMarkup);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action, const QDBusMessage &message);

private:
    void onRingMoment(int slot, RingBox moment);
    void onServerChanged(const QString &newOwner);
    void askCapabilities();

    SlotModel &m_model;
    QDBusConnection m_bus;
    bool m_enabled = true;
    QHash<int, uint> m_lastId;  // per slot: the id its next notification replaces
    QString m_server;           // the unique bus name that answered our last Notify
    bool m_markup = true;       // the server may read markup in the body (until it says otherwise)
    quint64 m_serverGeneration = 0;  // counts owner changes: an answer of a former server is ignored
    QDBusServiceWatcher *m_watcher = nullptr;
};
