#pragma once

#include "ui/shortcuts/GlobalShortcuts.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <array>

class QDBusArgument;

// One shortcut as the portal takes and gives it: an id and its properties
// ("description", "preferred_trigger"; "trigger_description" back).
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(PortalShortcut)
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);
using PortalShortcutList = QList<PortalShortcut>;

// Global shortcuts through the desktop's org.freedesktop.portal.GlobalShortcuts
// (KDE Plasma, recent GNOME): the desktop asks the user, shows the binding
// and tells of a press with Activated, whatever has the keyboard. A session
// is created, and bound anew (in a new session) whenever a combination
// changes; the combinations are only the program's preference, which the
// desktop may overrule. Every call is asynchronous.
class PortalShortcuts : public GlobalShortcuts
{
    Q_OBJECT

public:
    static inline const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString Interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    static inline const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
    // The ids the portal knows the two shortcuts by.
    static inline const QString QuickEntryId = QStringLiteral("rychly-zapis");
    static inline const QString SpawnListId = QStringLiteral("seznam-navrchu");

    explicit PortalShortcuts(const QDBusConnection &bus);
    ~PortalShortcuts() override;
    Q_DISABLE_COPY_MOVE(PortalShortcuts)

    // Whether the portal's GlobalShortcuts is on `bus`: one call, bounded
    // to a second, made only when the portal's service is on the bus.
    static bool available(const QDBusConnection &bus);

    void bind(Action action, const QKeySequence &sequence) override;
    QString problem(Action action) const override { return m_problems[index(action)]; }

    // "CTRL+ALT+z": a combination as the XDG shortcuts format writes it.
    static QString trigger(const QKeySequence &sequence);

private Q_SLOTS:
    void onActivated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp,
                     const QVariantMap &options);
    void onResponse(uint response, const QVariantMap &results);

private:
    enum class Waiting { Nothing, Session, Binding };
    static std::size_t index(Action action) { return action == Action::QuickEntry ? 0 : 1; }
    void restart();
    void bindShortcuts();
    // Calls `method` with `arguments` and waits for its Response at the
    // request path made of `token`.
    void request(const QString &method, const QList<QVariant> &arguments, const QString &token);
    void setProblem(Action action, const QString &problem);

    QDBusConnection m_bus;
    std::array<QKeySequence, 2> m_sequences;
    std::array<QString, 2> m_problems;
    QString m_session;       // the session's object path, empty until created
    QString m_requestPath;   // the request whose Response is awaited
    Waiting m_waiting = Waiting::Nothing;
    bool m_restartWanted = false;
    int m_tokens = 0;
};
