#pragma once

#include <memory>

class Clock;
class DesktopIntegration;
class GlobalShortcuts;
class MessageSink;
class QuickEntryBox;
class ShortcutPreferences;
class SlotModel;
class TForm1;

// The global shortcuts and what they open: "Rychlý zápis" (a kill recorded
// as the window's own, through TForm1::recordKill) and showing or hiding
// "Seznam navrchu", as Ctrl+L does in the window. Their settings join
// "Nastavení". Destroy it before the desktop integration and the window.
class ShortcutIntegration
{
public:
    ShortcutIntegration(TForm1 &window, SlotModel &model, const Clock &clock, DesktopIntegration &desktop,
                        MessageSink &messages);
    ~ShortcutIntegration();
    ShortcutIntegration(const ShortcutIntegration &) = delete;
    ShortcutIntegration &operator=(const ShortcutIntegration &) = delete;

    GlobalShortcuts &shortcuts() { return *m_shortcuts; }
    ShortcutPreferences &preferences() { return *m_preferences; }
    // "Rychlý zápis", made the first time it is wanted.
    QuickEntryBox &quickEntry();

private:
    TForm1 &m_window;
    SlotModel &m_model;
    const Clock &m_clock;
    std::unique_ptr<GlobalShortcuts> m_shortcuts;
    std::unique_ptr<ShortcutPreferences> m_preferences;
    std::unique_ptr<QuickEntryBox> m_box;
};
