/*
 * Turns key sequences into passive key grabs on the X root window and reports a press of one as a
 * signal. bind() translates the Qt key to a keysym and then to a keycode, grabs it once per state
 * of the lock keys, and records the outcome in a Binding. Key events then come in through Qt's
 * native event filter, which compares them with the bindings and emits activated() later, from the
 * event loop. The grab, the release and the filter share m_numLock.
 */
#include "ui/shortcuts/X11Shortcuts.h"

#include <QCoreApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb hands over replies and errors as malloc() blocks that the caller releases with free(), so a
// plain delete would be wrong.
struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }  // NOLINT(cppcoreguidelines-no-malloc): xcb's replies
};
template<typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

constexpr std::uint32_t NumLockKeysym = 0xff7f;
constexpr std::uint8_t BadAccess = 10;

// The X keysym of a Qt key, 0 for one this does not grab.
std::uint32_t keysymOf(int key)
{
    // Letters give the lower-case keysym: Key_C is 'A' + 2 and becomes 'c', 0x63. The Latin-1
    // fallback below would return the capital.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::uint32_t(key - Qt::Key_A + 'a');
    // Function keys are consecutive in both numberings: F5 gives 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return std::uint32_t(0xffbe + key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_End: return 0xff57;
    default: break;
    }
    // Latin-1 keys have their code as keysym.
    return key >= 0x20 && key <= 0xff ? std::uint32_t(key) : 0;
}

// Alt is taken as Mod1 and Meta as Mod4; other flags, such as the keypad's, are dropped. Ctrl+Alt
// gives 4 | 8 = 12.
std::uint16_t modifiersOf(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

QString shownText(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::NativeText);
}

} // namespace

X11Shortcuts::X11Shortcuts(xcb_connection_t *connection, std::uint32_t root)
    : m_connection(connection), m_root(root)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Shortcuts::~X11Shortcuts()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    for (Binding &binding : m_bindings)
        ungrab(binding);
    // xcb only queues the ungrab requests; without the flush they could stay in its buffer.
    xcb_flush(m_connection);
}

// Fetches the server's whole keyboard table, waiting for the reply, and returns the lowest keycode
// that has the keysym in any column. 0 means no such key or no reply; it cannot be a real key,
// since X keycodes start at 8.
std::uint8_t X11Shortcuts::keycodeOf(std::uint32_t keysym) const
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        for (int column = 0; column < perKeycode; ++column) {
            // The table is flat, one row of keysyms per keycode. With 7 columns and min_keycode 8,
            // keycode 38 is row 30 and starts at index 210.
            if (keysyms[code * perKeycode + column] == keysym)
                return std::uint8_t(setup->min_keycode + code);
        }
    }
    return 0;
}

std::uint16_t X11Shortcuts::numLockMask() const
{
    const std::uint8_t numLock = keycodeOf(NumLockKeysym);
    const XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    // Unused places in the modifier table hold 0, so searching for a missing NumLock key would
    // match one of them. Mod2 is the fallback.
    if (!mapping || numLock == 0)
        return XCB_MOD_MASK_2;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // Rows run Shift, Lock, Control, Mod1 to Mod5, so the row number is the bit: row 4
            // gives 1 << 4 = 16, which is Mod2.
            if (codes[modifier * perModifier + i] == numLock)
                return std::uint16_t(1U << modifier);
        }
    }
    return XCB_MOD_MASK_2;
}

void X11Shortcuts::ungrab(Binding &binding)
{
    // Keycode 0 is AnyKey in the protocol: sending it would release every key this client grabbed
    // here with these modifiers.
    if (binding.keycode == 0)
        return;
    const std::uint16_t num = m_numLock;
    for (const std::uint16_t locks : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), num,
                                      std::uint16_t(XCB_MOD_MASK_LOCK | num)})
        xcb_ungrab_key(m_connection, binding.keycode, m_root, binding.modifiers | locks);
    binding.keycode = 0;
}

void X11Shortcuts::bind(Action action, const QKeySequence &sequence)
{
    Binding &binding = m_bindings[index(action)];
    ungrab(binding);
    m_numLock = numLockMask();
    const QString before = binding.problem;
    binding.problem.clear();
    if (!sequence.isEmpty()) {
        // Only the first combination of a longer sequence is grabbed.
        const QKeyCombination combination = sequence[0];
        const std::uint32_t keysym = keysymOf(combination.key());
        const std::uint8_t keycode = keysym ? keycodeOf(keysym) : 0;
        const std::uint16_t modifiers = modifiersOf(combination.keyboardModifiers());
        if (keycode == 0) {
            binding.problem = QStringLiteral("Klávesu zkratky %1 nelze zachytit.").arg(shownText(sequence));
        } else {
            // Every variant with CapsLock and NumLock on, or the shortcut
            // would fail while one of them is lit.
            const std::uint16_t num = m_numLock;
            std::uint8_t error = 0;
            // For Ctrl+Alt (12) with NumLock on Mod2 (16) the four masks are 12, 14, 28 and 30.
            for (const std::uint16_t locks : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), num,
                                              std::uint16_t(XCB_MOD_MASK_LOCK | num)}) {
                // The check waits for the server and gives null on success. The first error is
                // kept for the message; the other variants are still tried.
                const XcbReply<xcb_generic_error_t> failure(xcb_request_check(
                    m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers | locks, keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
                if (failure && !error)
                    error = failure->error_code;
            }
            // Recorded before the error is looked at: ungrab() does nothing without a keycode, and
            // some variants may have been grabbed although another failed.
            binding.keycode = keycode;
            binding.modifiers = modifiers;
            if (error) {
                ungrab(binding);
                binding.problem = error == BadAccess
                                      ? QStringLiteral("Zkratku %1 už používá jiný program.").arg(shownText(sequence))
                                      : QStringLiteral("Zkratku %1 nešlo zachytit (chyba X11 %2).")
                                            .arg(shownText(sequence))
                                            .arg(error);
            }
        }
    }
    xcb_flush(m_connection);
    // Binding again with the same outcome stays silent.
    if (binding.problem != before)
        Q_EMIT problemChanged(action);
}

// Returning true keeps the event from Qt. That happens for the press and the release of a bound
// key, but only the press activates.
bool X11Shortcuts::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    if (key->event != m_root)
        return false;
    const std::uint16_t ignored = XCB_MOD_MASK_LOCK | m_numLock;
    // Positions in m_bindings come from index(), and the action is read back from them below, so
    // the two mappings must change together.
    for (std::size_t i = 0; i < m_bindings.size(); ++i) {
        const Binding &binding = m_bindings[i];
        // The low eight state bits are modifiers, the higher ones mouse buttons. With NumLock on
        // Mod2, Ctrl+Alt arrives as 28; without the lock bits (2 | 16) it is 12 again and matches.
        if (binding.keycode == 0 || key->detail != binding.keycode
            || (key->state & 0xff & ~ignored) != binding.modifiers)
            continue;
        if (type == XCB_KEY_PRESS) {
            // After the native event: the box it opens talks to the server.
            const Action action = i == 0 ? Action::QuickEntry : Action::SpawnList;
            QMetaObject::invokeMethod(this, [this, action] { Q_EMIT activated(action); }, Qt::QueuedConnection);
        }
        return true;
    }
    return false;
}

void X11Shortcuts::takeFocus(QWindow *window)
{
    if (!window)
        return;
    static constexpr char Name[] = "_NET_ACTIVE_WINDOW";
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, sizeof Name - 1, Name), nullptr));
    if (!atom)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = std::uint32_t(window->winId());
    message.type = atom->atom;
    message.data.data32[0] = 2;  // source: a pager, which window managers obey
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The message names the window but goes to the root window, with the masks under which a
    // window manager listens there.
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast): xcb's event buffer
    xcb_flush(m_connection);
}
