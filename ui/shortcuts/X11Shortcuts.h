#pragma once

#include "ui/shortcuts/GlobalShortcuts.h"

#include <QAbstractNativeEventFilter>

#include <array>
#include <cstdint>

struct xcb_connection_t;

// Global shortcuts as passive key grabs on the root window: the X server
// sends the key press to this program whichever window has the focus,
// unless another client grabbed the same combination first (BadAccess), or
// grabs the whole keyboard while it is pressed.
class X11Shortcuts : public GlobalShortcuts, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    X11Shortcuts(xcb_connection_t *connection, std::uint32_t root);
    ~X11Shortcuts() override;
    Q_DISABLE_COPY_MOVE(X11Shortcuts)

    void bind(Action action, const QKeySequence &sequence) override;
    QString problem(Action action) const override { return m_bindings[index(action)].problem; }
    // _NET_ACTIVE_WINDOW on behalf of a pager.
    void takeFocus(QWindow *window) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Binding
    {
        std::uint8_t keycode = 0;     // 0: nothing grabbed
        std::uint16_t modifiers = 0;
        QString problem;
    };
    static std::size_t index(Action action) { return action == Action::QuickEntry ? 0 : 1; }
    void ungrab(Binding &binding);
    std::uint8_t keycodeOf(std::uint32_t keysym) const;
    // The lock modifiers a grab must also cover (CapsLock, NumLock).
    std::uint16_t numLockMask() const;

    xcb_connection_t *m_connection;
    std::uint32_t m_root;
    std::array<Binding, 2> m_bindings;
    std::uint16_t m_numLock = 0;  // NumLock's modifier, looked up at each bind()
};
