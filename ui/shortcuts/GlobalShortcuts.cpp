/*
 * Chooses at run time how global shortcuts reach the program and hands the caller sole ownership
 * of the result. The fallback class at the top registers nothing; it only keeps a text per action,
 * so callers need no null check.
 */
#include "ui/shortcuts/GlobalShortcuts.h"

#include "ui/shortcuts/PortalShortcuts.h"
#include "ui/shortcuts/X11Shortcuts.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <array>

namespace {

// Where no way to a global shortcut is known: each binding says so.
class NoShortcuts : public GlobalShortcuts
{
public:
    void bind(Action action, const QKeySequence &sequence) override
    {
        // The old text is kept for comparison: a second non-empty combination yields the same text
        // and stays silent, while an empty one clears it and signals.
        const QString before = m_problems[index(action)];
        m_problems[index(action)] =
            sequence.isEmpty() ? QString()
                               : QStringLiteral("Tady globální zkratky nefungují: plocha nenabízí portál "
                                                "GlobalShortcuts a nejde o X11.");
        if (m_problems[index(action)] != before)
            Q_EMIT problemChanged(action);
    }
    QString problem(Action action) const override { return m_problems[index(action)]; }

private:
    static std::size_t index(Action action) { return action == Action::QuickEntry ? 0 : 1; }
    std::array<QString, 2> m_problems;
};

} // namespace

std::unique_ptr<GlobalShortcuts> createGlobalShortcuts()
{
    // The desktop's portal first: it asks the user and has no X11 limits.
    if (const QDBusConnection bus = QDBusConnection::sessionBus(); PortalShortcuts::available(bus))
        return std::make_unique<PortalShortcuts>(bus);
    // Qt returns null here when it does not run on X11, for instance on Wayland; control then
    // falls through to the last return.
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t *connection = x11->connection();
        if (connection) {
            const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
            if (screen)
                return std::make_unique<X11Shortcuts>(connection, screen->root);
        }
    }
    return std::make_unique<NoShortcuts>();
}
