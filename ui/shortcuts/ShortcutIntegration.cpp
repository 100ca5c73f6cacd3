/*
 * Wires the shortcuts to what they do: a press either opens the quick entry box or toggles the
 * list. The constructor connects the handlers and registers the settings section before it binds
 * the stored combinations.
 */
#include "ui/shortcuts/ShortcutIntegration.h"

#include "ui/TForm1.h"
#include "ui/quickentry/QuickEntryBox.h"
#include "ui/settings/DesktopPreferences.h"
#include "ui/shortcuts/GlobalShortcuts.h"
#include "ui/shortcuts/ShortcutPreferences.h"
#include "ui/tray/DesktopIntegration.h"

ShortcutIntegration::ShortcutIntegration(TForm1 &window, SlotModel &model, const Clock &clock,
                                         DesktopIntegration &desktop, MessageSink &messages)
    : m_window(window), m_model(model), m_clock(clock), m_shortcuts(createGlobalShortcuts()),
      m_preferences(std::make_unique<ShortcutPreferences>(*m_shortcuts, desktop.settings(), messages))
{
    DesktopPreferences *preferences = &desktop.preferences();
    // `preferences` is the context object, so the connection ends with it.
    QObject::connect(m_shortcuts.get(), &GlobalShortcuts::activated, preferences,
                     [this, preferences](GlobalShortcuts::Action action) {
                         if (action == GlobalShortcuts::Action::QuickEntry)
                             quickEntry().open();
                         else
                             preferences->toggleList();
                     });
    ShortcutPreferences *shortcutPreferences = m_preferences.get();
    preferences->setExtraSection([shortcutPreferences](QWidget *parent) { return new ShortcutSection(*shortcutPreferences, parent); });
    m_preferences->apply(desktop.settings().load());
}

// Defined here, where the types held by unique_ptr are complete. Members go in reverse order: the
// box, then the preferences, then the shortcuts both refer to.
ShortcutIntegration::~ShortcutIntegration() = default;

QuickEntryBox &ShortcutIntegration::quickEntry()
{
    // Made at its first use: most runs never open it, and its widgets would
    // cost every start-up almost a megabyte.
    if (!m_box) {
        TForm1 &window = m_window;
        // `done` turns true only after recordKill() has returned, so the box gets false if
        // guarded() comes back without that.
        m_box = std::make_unique<QuickEntryBox>(m_model, m_clock, [&window](int slot, qint64 moment, bool afterwards) {
            bool done = false;
            window.guarded([&] {
                window.recordKill(slot, moment, afterwards);
                done = true;
            });
            return done;
        });
        GlobalShortcuts *shortcuts = m_shortcuts.get();
        QuickEntryBox *box = m_box.get();
        // The window handle is read when the signal arrives, since a widget has none until its
        // native window is created.
        QObject::connect(box, &QuickEntryBox::opened, shortcuts,
                         [shortcuts, box] { shortcuts->takeFocus(box->windowHandle()); });
    }
    return *m_box;
}
