// The global shortcuts' settings on a real store: what start-up binds, what
// "Nastavení" changes and stores, a refused write, and the line beside a
// shortcut that does not work here.

#include "support/TestSupport.h"

#include "store/DesktopSettings.h"
#include "store/Registry.h"
#include "store/StoreLayout.h"
#include "ui/shortcuts/GlobalShortcuts.h"
#include "ui/shortcuts/ShortcutPreferences.h"

#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <sqlite3.h>

using Action = GlobalShortcuts::Action;

namespace {

// The signature is the one sqlite3_commit_hook expects. SQLite calls the hook as a transaction is
// about to commit, and a nonzero result refuses it.
int rejectCommit(void *)
{
    return 1;  // turns the COMMIT into a ROLLBACK
}

// Records the bindings; a combination in `taken` fails as one another
// program holds (what the X11 grab reports for BadAccess).
class RecordingShortcuts : public GlobalShortcuts
{
public:
    // The sequence is kept even when it is taken, so bound tells what was asked for and problems
    // tells whether it worked.
    void bind(Action action, const QKeySequence &sequence) override
    {
        bound[int(action)] = sequence;
        // Each call adds one entry, an empty sequence included, so the size of binds is the number
        // of bind() calls.
        binds << sequence.toString(QKeySequence::PortableText);
        const QString problem = taken.contains(sequence) ? QStringLiteral("Zkratku %1 už používá jiný program.")
                                                               .arg(sequence.toString(QKeySequence::NativeText))
                                                         : QString();
        // A null and an empty QString compare equal, so a first bind that works emits nothing.
        // Going from a taken Ctrl+Alt+S to a free Ctrl+Alt+L changes the text to null and emits
        // once.
        if (problem != problems[int(action)]) {
            // Stored before the signal, so that a slot calling problem() reads the new text.
            problems[int(action)] = problem;
            Q_EMIT problemChanged(action);
        }
    }
    QString problem(Action action) const override { return problems[int(action)]; }

    // Indexed by the integer value of Action, like problems; a third action would need both arrays
    // enlarged.
    QKeySequence bound[2];
    QString problems[2];
    QStringList binds;
    // Looked up only inside bind(), so a combination has to be added before the bind it should
    // spoil.
    QList<QKeySequence> taken;
};

// Reads the value through a Registry and not through DesktopSettingsStore, so a default filled in
// by load() cannot pass for a stored value. std::nullopt means that nothing is stored, which
// differs from a stored empty string, the mark of a shortcut switched off.
std::optional<QString> storedShortcut(WindowFixture &f, const QString &name)
{
    Registry registry(f.store());
    return registry.readString(StoreLayout::DesktopKey, name);
}

} // namespace

class TestShortcutSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startupBinds_data();
    void startupBinds();
    void changedInTheDialog();
    void switchedOff();
    void refusedWriteChangesNothing();
    void problemShownBesideTheShortcut();
    void noWayHereIsSaid();
};

void TestShortcutSettings::startupBinds_data()
{
    QTest::addColumn<QString>("storedEntry");  // null: nothing stored
    QTest::addColumn<QString>("storedList");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("list");
    QTest::newRow("nothing stored: the defaults") << QString() << QString() << "Ctrl+Alt+Z" << "Ctrl+Alt+S";
    QTest::newRow("changed") << "Ctrl+Shift+F5" << "Meta+L" << "Ctrl+Shift+F5" << "Meta+L";
    QTest::newRow("both off") << "" << "" << "" << "";
    // Stored text that gives no usable keys counts as not stored: the default is bound, and the
    // shortcut is not left off.
    QTest::newRow("keys Qt does not know: the defaults") << "Ctrl+Bláto" << "Foo+Bar" << "Ctrl+Alt+Z"
                                                         << "Ctrl+Alt+S";
}

void TestShortcutSettings::startupBinds()
{
    QFETCH(QString, storedEntry);
    QFETCH(QString, storedList);
    QFETCH(QString, entry);
    QFETCH(QString, list);
    WindowFixture f;
    DesktopSettingsStore settings(f.store());
    // The test is isNull() and not isEmpty(): a null column leaves the store untouched, while an
    // empty one must be written, since that is how a shortcut is switched off.
    if (!storedEntry.isNull())
        settings.writeQuickEntryShortcut(storedEntry);
    if (!storedList.isNull())
        settings.writeListShortcut(storedList);
    RecordingShortcuts shortcuts;
    ShortcutPreferences preferences(shortcuts, settings, f.messages);
    preferences.apply(settings.load());
    QCOMPARE(shortcuts.bound[int(Action::QuickEntry)].toString(QKeySequence::PortableText), entry);
    QCOMPARE(shortcuts.bound[int(Action::SpawnList)].toString(QKeySequence::PortableText), list);
    // One bind for each action and no repeats, also when the sequence bound is empty.
    QCOMPARE(shortcuts.binds.size(), 2);
}

void TestShortcutSettings::changedInTheDialog()
{
    WindowFixture f;
    DesktopSettingsStore settings(f.store());
    RecordingShortcuts shortcuts;
    ShortcutPreferences preferences(shortcuts, settings, f.messages);
    preferences.apply(settings.load());
    ShortcutSection section(preferences);
    QCOMPARE(section.editor(Action::QuickEntry)->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
    QCOMPARE(section.editor(Action::SpawnList)->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+S")));

    section.editor(Action::QuickEntry)->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    // QKeySequenceEdit does not emit editingFinished when its sequence is set from code, so the
    // test emits it to stand for the user finishing the input.
    Q_EMIT section.editor(Action::QuickEntry)->editingFinished();
    QCOMPARE(shortcuts.bound[int(Action::QuickEntry)], QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    QCOMPARE(storedShortcut(f, StoreLayout::QuickEntryShortcutValue), std::optional<QString>(u"Ctrl+Shift+K"_qs));
    // Only the first combination of what was typed counts.
    section.editor(Action::SpawnList)->setKeySequence(QKeySequence(QStringLiteral("Ctrl+F1, Ctrl+F2")));
    Q_EMIT section.editor(Action::SpawnList)->editingFinished();
    QCOMPARE(shortcuts.bound[int(Action::SpawnList)], QKeySequence(QStringLiteral("Ctrl+F1")));
    // The editor is cut back as well, so it shows what is bound and not all that was typed.
    QCOMPARE(section.editor(Action::SpawnList)->keySequence(), QKeySequence(QStringLiteral("Ctrl+F1")));
    // A new start binds what was stored.
    RecordingShortcuts again;
    // The temporary preferences object is gone after this statement; what it bound stays recorded
    // in again.
    ShortcutPreferences(again, settings, f.messages).apply(settings.load());
    QCOMPARE(again.bound[int(Action::QuickEntry)], QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    QCOMPARE(again.bound[int(Action::SpawnList)], QKeySequence(QStringLiteral("Ctrl+F1")));
    QVERIFY(f.messages.errors.isEmpty());
}

void TestShortcutSettings::switchedOff()
{
    WindowFixture f;
    DesktopSettingsStore settings(f.store());
    RecordingShortcuts shortcuts;
    ShortcutPreferences preferences(shortcuts, settings, f.messages);
    preferences.apply(settings.load());
    ShortcutSection section(preferences);
    // Checked first because click() does nothing on a disabled button.
    QVERIFY(section.offButton(Action::QuickEntry)->isEnabled());
    section.offButton(Action::QuickEntry)->click();
    QVERIFY(shortcuts.bound[int(Action::QuickEntry)].isEmpty());
    QVERIFY(section.editor(Action::QuickEntry)->keySequence().isEmpty());
    QVERIFY(!section.offButton(Action::QuickEntry)->isEnabled());
    // Off is stored as an empty value and the value is not removed; without it the next start
    // would bind the default Ctrl+Alt+Z again, which the second RecordingShortcuts below checks.
    QCOMPARE(storedShortcut(f, StoreLayout::QuickEntryShortcutValue), std::optional<QString>(QString()));
    QCOMPARE(shortcuts.bound[int(Action::SpawnList)], QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    RecordingShortcuts again;
    ShortcutPreferences(again, settings, f.messages).apply(settings.load());
    QVERIFY(again.bound[int(Action::QuickEntry)].isEmpty());
}

void TestShortcutSettings::refusedWriteChangesNothing()
{
    WindowFixture f;
    DesktopSettingsStore settings(f.store());
    RecordingShortcuts shortcuts;
    ShortcutPreferences preferences(shortcuts, settings, f.messages);
    preferences.apply(settings.load());
    ShortcutSection section(preferences);
    // Set only after start-up has bound the defaults, so the two changes below are the writes that
    // get refused.
    sqlite3_commit_hook(f.store().connection(), rejectCommit, nullptr);
    section.offButton(Action::QuickEntry)->click();
    section.editor(Action::SpawnList)->setKeySequence(QKeySequence(QStringLiteral("Ctrl+F3")));
    Q_EMIT section.editor(Action::SpawnList)->editingFinished();
    // A null hook removes the one set above, so the connection commits normally again for the rest
    // of the test.
    sqlite3_commit_hook(f.store().connection(), nullptr, nullptr);
    // One message for each refused write: the off button's and the editor's.
    QCOMPARE(f.messages.errors.size(), 2);
    QCOMPARE(shortcuts.binds.size(), 2);  // only start-up's
    // Both editors go back to the sequence still bound, although the second one was already
    // showing Ctrl+F3.
    QCOMPARE(section.editor(Action::QuickEntry)->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
    QCOMPARE(section.editor(Action::SpawnList)->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    // Still nothing stored: start-up bound the default without writing it, and the refused write
    // left no trace.
    QCOMPARE(storedShortcut(f, StoreLayout::QuickEntryShortcutValue), std::nullopt);
}

void TestShortcutSettings::problemShownBesideTheShortcut()
{
    WindowFixture f;
    DesktopSettingsStore settings(f.store());
    RecordingShortcuts shortcuts;
    // Has to come before apply(), whose bind of the default Ctrl+Alt+S is the one meant to fail.
    shortcuts.taken << QKeySequence(QStringLiteral("Ctrl+Alt+S"));
    ShortcutPreferences preferences(shortcuts, settings, f.messages);
    preferences.apply(settings.load());
    ShortcutSection section(preferences);
    // isVisible() is true only when the parents are shown too, so the section must be on screen
    // for the check of the second line.
    section.show();
    QVERIFY(section.problem(Action::QuickEntry)->isHidden());
    QVERIFY(section.problem(Action::SpawnList)->isVisible());
    // The keys are expected in their native form, as bind() writes them into the message, so the
    // text holds where Qt names the keys differently.
    QCOMPARE(section.problem(Action::SpawnList)->text(),
             QKeySequence(QStringLiteral("Ctrl+Alt+S")).toString(QKeySequence::NativeText)
                 .prepend(QStringLiteral("Zkratku ")).append(QStringLiteral(" už používá jiný program.")));
    // Plain text keeps the label from reading any part of the message as markup.
    QCOMPARE(section.problem(Action::SpawnList)->textFormat(), Qt::PlainText);
    QVERIFY(f.messages.errors.isEmpty());  // said there, not in a message box
    // Another combination that works takes the line away.
    section.editor(Action::SpawnList)->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+L")));
    Q_EMIT section.editor(Action::SpawnList)->editingFinished();
    QVERIFY(section.problem(Action::SpawnList)->isHidden());
}

void TestShortcutSettings::noWayHereIsSaid()
{
    // Qt's offscreen platform is neither X11 nor has a portal: the
    // program's own fallback says so for each shortcut that is on.
    WindowFixture f;
    DesktopSettingsStore settings(f.store());
    // Switches the list shortcut off, so one run covers both cases: a shortcut that is on gets the
    // message, one that is off stays without.
    settings.writeListShortcut(QString());
    // Declared before the preferences and the section, so it is destroyed after both of them.
    const auto shortcuts = createGlobalShortcuts();
    ShortcutPreferences preferences(*shortcuts, settings, f.messages);
    preferences.apply(settings.load());
    ShortcutSection section(preferences);
    QVERIFY(section.problem(Action::QuickEntry)->text().startsWith(QStringLiteral("Tady globální zkratky nefungují")));
    QVERIFY(section.problem(Action::SpawnList)->text().isEmpty());
}

QTEST_MAIN(TestShortcutSettings)
#include "tst_shortcutsettings.moc"
