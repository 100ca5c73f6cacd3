#pragma once

#include "ui/shortcuts/GlobalShortcuts.h"

#include <QGroupBox>

#include <array>

class DesktopSettingsStore;
class MessageSink;
class QKeySequenceEdit;
class QLabel;
class QPushButton;
struct DesktopSettings;

// The global shortcuts as "Nastavení" changes them: a change writes the
// store first and is bound only after the write succeeded; a refused write
// is shown and changes nothing.
class ShortcutPreferences : public QObject
{
    Q_OBJECT

public:
    using Action = GlobalShortcuts::Action;

    ShortcutPreferences(GlobalShortcuts &shortcuts, DesktopSettingsStore &settings, MessageSink &messages,
                        QObject *parent = nullptr);

    // Binds what start-up read from the store; a text Qt cannot read as a
    // key combination means the default.
    void apply(const DesktopSettings &stored);

    QKeySequence sequence(Action action) const { return m_sequences[index(action)]; }
    // One combination (the first of `sequence`), empty for off. False after
    // a refused write.
    bool set(Action action, const QKeySequence &sequence);

    GlobalShortcuts &shortcuts() { return m_shortcuts; }

    static QString title(Action action);

Q_SIGNALS:
    void changed();

private:
    static std::size_t index(Action action) { return action == Action::QuickEntry ? 0 : 1; }

    GlobalShortcuts &m_shortcuts;
    DesktopSettingsStore &m_settings;
    MessageSink &m_messages;
    std::array<QKeySequence, 2> m_sequences;
};

// "Globální zkratky" in "Nastavení": for each shortcut its combination (a
// QKeySequenceEdit), "Vypnout", and beside it in Czech why it does not work
// here, when it does not.
class ShortcutSection : public QGroupBox
{
    Q_OBJECT

public:
    ShortcutSection(ShortcutPreferences &preferences, QWidget *parent = nullptr);

    QKeySequenceEdit *editor(GlobalShortcuts::Action action) const { return m_rows[index(action)].editor; }
    QPushButton *offButton(GlobalShortcuts::Action action) const { return m_rows[index(action)].off; }
    QLabel *problem(GlobalShortcuts::Action action) const { return m_rows[index(action)].problem; }

private:
    struct Row
    {
        QKeySequenceEdit *editor = nullptr;
        QPushButton *off = nullptr;
        QLabel *problem = nullptr;
    };
    static std::size_t index(GlobalShortcuts::Action action)
    {
        return action == GlobalShortcuts::Action::QuickEntry ? 0 : 1;
    }
    void refresh();

    ShortcutPreferences &m_preferences;
    std::array<Row, 2> m_rows;
};
