/*
 * Keeps the chosen combinations in step between the settings store, the system binding and the
 * settings dialog. apply() takes stored values in and binds them; set() takes a user's change
 * through the store to the binding. Both end in changed(), from which the section redraws its
 * rows, so the widgets hold no state of their own that matters.
 */
#include "ui/shortcuts/ShortcutPreferences.h"

#include "store/DesktopSettings.h"
#include "store/StoreError.h"
#include "ui/MessageSink.h"

#include <QGridLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr GlobalShortcuts::Action Actions[] = {GlobalShortcuts::Action::QuickEntry,
                                               GlobalShortcuts::Action::SpawnList};

// The stored text as a key combination; `fallback` for one Qt cannot read.
QKeySequence readSequence(const QString &text, const QString &fallback)
{
    // Empty text means switched off and must not fall back to the default, or a disabled shortcut
    // would return at the next start.
    if (text.isEmpty())
        return {};
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Text with several combinations, such as "Ctrl+K, Ctrl+L" with a count of 2, is refused as
    // well as an unknown key.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return QKeySequence::fromString(fallback, QKeySequence::PortableText);
    return sequence;
}

} // namespace

ShortcutPreferences::ShortcutPreferences(GlobalShortcuts &shortcuts, DesktopSettingsStore &settings,
                                         MessageSink &messages, QObject *parent)
    : QObject(parent), m_shortcuts(shortcuts), m_settings(settings), m_messages(messages)
{
}

QString ShortcutPreferences::title(Action action)
{
    return action == Action::QuickEntry ? QStringLiteral("Rychlý zápis") : QStringLiteral("Seznam navrchu");
}

// Binds without writing, so a fallback used for unreadable text is not saved to the store here.
void ShortcutPreferences::apply(const DesktopSettings &stored)
{
    m_sequences[index(Action::QuickEntry)] =
        readSequence(stored.quickEntryShortcut, DesktopSettings::DefaultQuickEntryShortcut);
    m_sequences[index(Action::SpawnList)] = readSequence(stored.listShortcut, DesktopSettings::DefaultListShortcut);
    for (const Action action : Actions)
        m_shortcuts.bind(action, m_sequences[index(action)]);
    Q_EMIT changed();
}

bool ShortcutPreferences::set(Action action, const QKeySequence &sequence)
{
    const QKeySequence one = sequence.isEmpty() ? QKeySequence() : QKeySequence(sequence[0]);
    // Finishing an edit without a change ends here, with no write and no new binding, which could
    // make the desktop ask the user again.
    if (one == m_sequences[index(action)])
        return true;
    const QString text = one.toString(QKeySequence::PortableText);
    try {
        if (action == Action::QuickEntry)
            m_settings.writeQuickEntryShortcut(text);
        else
            m_settings.writeListShortcut(text);
    } catch (const StoreError &error) {
        m_messages.showError(error.message());
        // Nothing was changed, yet the signal is needed: it makes the section put the old
        // combination back in place of the refused one.
        Q_EMIT changed();
        return false;
    }
    m_sequences[index(action)] = one;
    m_shortcuts.bind(action, one);
    Q_EMIT changed();
    return true;
}

ShortcutSection::ShortcutSection(ShortcutPreferences &preferences, QWidget *parent)
    : QGroupBox(QStringLiteral("Globální zkratky"), parent), m_preferences(preferences)
{
    // Each action takes two grid lines, 0 and 1 for the first and 2 and 3 for the second; the
    // problem text sits on the lower one, across the editor and button columns.
    auto *grid = new QGridLayout(this);
    int line = 0;
    for (const GlobalShortcuts::Action action : Actions) {
        Row &row = m_rows[index(action)];
        const QString title = ShortcutPreferences::title(action);
        auto *label = new QLabel(title, this);
        row.editor = new QKeySequenceEdit(this);
        row.editor->setAccessibleName(QStringLiteral("Zkratka: ") + title);
        label->setBuddy(row.editor);
        row.off = new QPushButton(QStringLiteral("Vypnout"), this);
        row.off->setAccessibleName(QStringLiteral("Vypnout zkratku: ") + title);
        row.problem = new QLabel(this);
        // The text can contain an error message from the portal, which must not be interpreted as
        // markup.
        row.problem->setTextFormat(Qt::PlainText);
        row.problem->setWordWrap(true);
        grid->addWidget(label, line, 0);
        grid->addWidget(row.editor, line, 1);
        grid->addWidget(row.off, line, 2);
        grid->addWidget(row.problem, line + 1, 1, 1, 2);
        line += 2;
        connect(row.editor, &QKeySequenceEdit::editingFinished, this,
                [this, action, editor = row.editor] { m_preferences.set(action, editor->keySequence()); });
        connect(row.off, &QPushButton::clicked, this, [this, action] { m_preferences.set(action, {}); });
    }
    connect(&m_preferences, &ShortcutPreferences::changed, this, &ShortcutSection::refresh);
    // A problem can change well after set() has returned, because the portal answers
    // asynchronously, so changed() alone would leave an old text on show.
    connect(&m_preferences.shortcuts(), &GlobalShortcuts::problemChanged, this, &ShortcutSection::refresh);
    refresh();
}

void ShortcutSection::refresh()
{
    for (const GlobalShortcuts::Action action : Actions) {
        const Row &row = m_rows[index(action)];
        // Keeps the editor from announcing a value set by the program as if the user had typed it.
        const QSignalBlocker blocker(row.editor);
        row.editor->setKeySequence(m_preferences.sequence(action));
        row.off->setEnabled(!m_preferences.sequence(action).isEmpty());
        row.problem->setText(m_preferences.shortcuts().problem(action));
        // A hidden label takes no room in the grid, so a working shortcut leaves no gap below it.
        row.problem->setVisible(!row.problem->text().isEmpty());
    }
}
