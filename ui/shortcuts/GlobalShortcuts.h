#pragma once

#include <QKeySequence>
#include <QObject>

#include <memory>

class QWindow;

// Shortcuts that reach the program while another one (a game) has the
// keyboard focus. Two implementations: a passive key grab on the X11 root
// window, and the freedesktop GlobalShortcuts portal; where neither works,
// one that says so.
class GlobalShortcuts : public QObject
{
    Q_OBJECT

public:
    enum class Action { QuickEntry, SpawnList };
    Q_ENUM(Action)

    using QObject::QObject;

    // Binds `sequence` (one combination) to `action` in place of what it had;
    // an empty one unbinds. Afterwards problem() says why it does not work,
    // if it does not.
    virtual void bind(Action action, const QKeySequence &sequence) = 0;
    // Why the action's shortcut does not work, in Czech; empty when it does
    // or when it is switched off.
    virtual QString problem(Action action) const = 0;
    // Asks the window system to give `window` the focus from whichever
    // program has it, beyond Qt's own request (some X11 window managers
    // refuse an application's but honour a pager's); nothing elsewhere.
    virtual void takeFocus(QWindow *window) { Q_UNUSED(window); }

Q_SIGNALS:
    void activated(GlobalShortcuts::Action action);
    // problem() changed.
    void problemChanged(GlobalShortcuts::Action action);
};

// The desktop's GlobalShortcuts portal where the session bus has it, else
// the X11 key grab under X11, else none (every binding then has a problem
// to tell).
std::unique_ptr<GlobalShortcuts> createGlobalShortcuts();
