/*
 * Drives the undo stack through planning and committing, which are separate steps. planUndo and
 * planRedo read the present tiles, editing flags and alarm settings through callbacks and return
 * an outcome with the targets to set. The caller applies those targets and then calls undone or
 * redone, which moves the cursor. The tests play that caller with local variables, changing them
 * between the calls to provoke conflicts. Further tests cover the alarm panel's starting state,
 * the action codes, and the signals SlotModel sends for remote actions.
 */
#include "core/Clock.h"
#include "core/SlotModel.h"
#include "core/UndoStack.h"

#include <QSignalSpy>
#include <QTest>

#include <map>

Q_DECLARE_METATYPE(UndoStep)
Q_DECLARE_METATYPE(UndoPlan::Outcome)
Q_DECLARE_METATYPE(TileState)
Q_DECLARE_METATYPE(StoredAlarm)
Q_DECLARE_METATYPE(AlarmPanelState)

namespace {

// The two settings differ in all four fields, so a plan that brought back just some of them would
// not compare equal.
const SlotSettings Baphomet{QStringLiteral("Baphomet"), 120, false, QStringLiteral("hint")};
const SlotSettings Renamed{QStringLiteral("Bapho"), 60, true, QStringLiteral("jiný")};

// A tile with no kill time, which is how a TileState says that no countdown runs.
TileState idle(const SlotSettings &settings = Baphomet)
{
    return TileState{std::nullopt, false, settings};
}

TileState killed(qint64 at, bool halved = false, const SlotSettings &settings = Baphomet)
{
    return TileState{at, halved, settings};
}

// What happens between the step and its undo.
enum class Meanwhile { Nothing, GuildKill, GuildReset, Editing };

// Passed as the alarm callback where the step carries no alarm change; it reports that nothing is
// stored.
StoredAlarm noAlarm()
{
    return {};
}

// Time stands still, so expected values can be worked out from now() at any point of a test.
class FixedClock final : public Clock
{
public:
    qint64 now() const override { return 1'800'000'000; }
};

} // namespace

// Has to wait until the enum is defined, and has to stand outside the unnamed namespace because
// the macro needs global scope.
Q_DECLARE_METATYPE(Meanwhile)

class TestUndoStack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void undoAndRedo_data();
    void undoAndRedo();
    void undoKeepsWhatTheStepDidNotChange_data();
    void undoKeepsWhatTheStepDidNotChange();
    void alarmSettingsComeBackUnlessChangedSince_data();
    void alarmSettingsComeBackUnlessChangedSince();
    void panelAtStart_data();
    void panelAtStart();
    void newActionDropsRedo();
    void keepsTheNewestSteps();
    void pruneDropsOldSteps();
    void kindCodesRoundTrip();
    void remoteActionReportsPlayerAndPrevious();
};

void TestUndoStack::undoAndRedo_data()
{
    QTest::addColumn<UndoStep>("step");
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<int>("touched");  // the slot the meanwhile acts on
    QTest::addColumn<UndoPlan::Outcome>("outcome");

    // Every row's step gets the time 1000; the kill times in the tile states are what the rows
    // vary.
    const auto step = [](ActionKind kind, std::vector<TileChange> changes, QByteArray removed = {}) {
        return UndoStep{kind, 1000, std::move(changes), std::move(removed)};
    };
    using O = UndoPlan::Outcome;
    QTest::newRow("kill click on an idle tile")
        << step(ActionKind::Kill, {{3, idle(), killed(1000)}}) << Meanwhile::Nothing << 3 << O::Apply;
    QTest::newRow("reset click on a running tile")
        << step(ActionKind::Reset, {{3, killed(900), idle()}}) << Meanwhile::Nothing << 3 << O::Apply;
    // The halved flag belongs to the tile's state, so undoing the reset has to restore it together
    // with the kill time.
    QTest::newRow("reset of a halved countdown keeps the halving")
        << step(ActionKind::Reset, {{3, killed(900, true), idle()}}) << Meanwhile::Nothing << 3 << O::Apply;
    QTest::newRow("Po restartu: an idle and a running tile in one step")
        << step(ActionKind::AfterRestart, {{1, idle(), killed(1000, true)}, {2, killed(500), killed(1000, true)}})
        << Meanwhile::Nothing << 2 << O::Apply;
    QTest::newRow("Zabit v… on an idle tile")
        << step(ActionKind::KillAt, {{4, idle(), killed(700)}}) << Meanwhile::Nothing << 4 << O::Apply;
    QTest::newRow("Zabit v… over a running tile")
        << step(ActionKind::KillAt, {{4, killed(600), killed(700)}}) << Meanwhile::Nothing << 4 << O::Apply;
    QTest::newRow("Uložit new settings")
        << step(ActionKind::Save, {{5, idle(), idle(Renamed)}}) << Meanwhile::Nothing << 5 << O::Apply;
    // This step changes the kill and the settings at once, and its undo has to restore both.
    QTest::newRow("Původní on a running edited tile")
        << step(ActionKind::Original, {{5, killed(800, false, Renamed), idle()}}) << Meanwhile::Nothing << 5
        << O::Apply;
    // The step holds no tile change, so the kill on slot 3 has nothing to collide with. What was
    // removed travels as bytes in the step itself.
    QTest::newRow("Vymazat registr changes no tile")
        << step(ActionKind::Wipe, {}, "removed rows") << Meanwhile::GuildKill << 3 << O::Apply;
    QTest::newRow("Použít z historie")
        << step(ActionKind::FromHistory, {{6, killed(1200), killed(1000)}}) << Meanwhile::Nothing << 6 << O::Apply;
    QTest::newRow("a guild member killed the boss after the click")
        << step(ActionKind::Kill, {{3, idle(), killed(1000)}}) << Meanwhile::GuildKill << 3 << O::Conflict;
    // After the remote reset the tile already looks as the undo would leave it. It is a conflict
    // all the same, because the kill the step set is no longer there.
    QTest::newRow("a guild member reset the boss after the click")
        << step(ActionKind::Kill, {{3, idle(), killed(1000)}}) << Meanwhile::GuildReset << 3 << O::Conflict;
    QTest::newRow("a guild member killed the boss after a reset")
        << step(ActionKind::Reset, {{3, killed(900), idle()}}) << Meanwhile::GuildKill << 3 << O::Conflict;
    // Slot 1 is still as the step left it, but the conflict on slot 2 blocks the whole step: the
    // plan must have no targets at all, not just the one for slot 1.
    QTest::newRow("a guild member killed one tile of Po restartu")
        << step(ActionKind::AfterRestart, {{1, idle(), killed(1000, true)}, {2, killed(500), killed(1000, true)}})
        << Meanwhile::GuildKill << 2 << O::Conflict;
    // Slot 9 is not among the step's changes, so whatever happens there leaves the undo free to go
    // ahead.
    QTest::newRow("a guild member killed another boss")
        << step(ActionKind::Kill, {{3, idle(), killed(1000)}}) << Meanwhile::GuildKill << 9 << O::Apply;
    // The tile's state still matches the step here; the editing flag alone holds the undo back.
    QTest::newRow("the tile is being edited")
        << step(ActionKind::Kill, {{3, idle(), killed(1000)}}) << Meanwhile::Editing << 3 << O::Editing;
}

// Pushes one step, lets the meanwhile event happen and plans the undo. A row that can be applied
// goes on through undo and redo and ends with the cursor where it began; a blocked row ends after
// checking that nothing moved.
void TestUndoStack::undoAndRedo()
{
    QFETCH(UndoStep, step);
    QFETCH(Meanwhile, meanwhile);
    QFETCH(int, touched);
    QFETCH(UndoPlan::Outcome, outcome);

    // The tiles as the step left them.
    std::map<int, TileState> tiles;
    for (const TileChange &change : step.changes)
        tiles[change.slot] = change.after;
    std::map<int, bool> editing;
    // Looks the slot up with count first, because operator[] would insert a missing slot and the
    // later comparison of tiles with before would fail. A slot without an entry counts as idle.
    const auto current = [&](int slot) { return tiles.count(slot) ? tiles[slot] : idle(); };
    // Here inserting is harmless: a slot not seen before gets false, meaning that it is not being
    // edited.
    const auto isEditing = [&](int slot) { return editing[slot]; };

    UndoStack stack;
    QVERIFY(!stack.canUndo());
    QCOMPARE(stack.planUndo(current, isEditing, noAlarm).outcome, UndoPlan::Outcome::Nothing);
    stack.push(step);
    switch (meanwhile) {
    case Meanwhile::Nothing: break;
    case Meanwhile::GuildKill: tiles[touched] = killed(1500); break;
    case Meanwhile::GuildReset: tiles[touched] = idle(); break;
    case Meanwhile::Editing: editing[touched] = true; break;
    }
    // Taken after the meanwhile event, so the comparison below shows what planning did and not
    // what the event did.
    const auto before = tiles;

    const UndoPlan undo = stack.planUndo(current, isEditing, noAlarm);
    QCOMPARE(undo.outcome, outcome);
    // The plan names its step even when it is blocked.
    QCOMPARE(undo.step, stack.nextUndo());
    if (outcome != UndoPlan::Outcome::Apply) {
        // Nothing to apply, and the step stays where it was.
        QCOMPARE(undo.slot, touched);
        // For a blocked plan, slot tells which tile stood in the way.
        QVERIFY(undo.targets.empty());
        QCOMPARE(tiles, before);
        // The cursor counts the steps that can be undone; with one step pushed and none undone it
        // is 1.
        QCOMPARE(stack.cursor(), 1);
        return;
    }
    // An undo gives every tile exactly its state before the step.
    QCOMPARE(undo.targets.size(), step.changes.size());
    // Targets come in the order of the step's changes. Writing them into tiles matters for the
    // redo below, which is planned against the state the undo left and would otherwise meet a
    // conflict.
    for (std::size_t i = 0; i < step.changes.size(); ++i) {
        QCOMPARE(undo.targets[i].first, step.changes[i].slot);
        QVERIFY(undo.targets[i].second == step.changes[i].before);
        tiles[undo.targets[i].first] = undo.targets[i].second;
    }
    // Planning alone leaves the stack as it is; this call moves the step over to the redo side.
    stack.undone();
    QVERIFY(!stack.canUndo());
    QVERIFY(stack.canRedo());
    QCOMPARE(stack.planUndo(current, isEditing, noAlarm).outcome, UndoPlan::Outcome::Nothing);

    // A redo gives them their state after it again.
    const UndoPlan redo = stack.planRedo(current, isEditing, noAlarm);
    QCOMPARE(redo.outcome, UndoPlan::Outcome::Apply);
    QVERIFY(*redo.step == step);
    for (std::size_t i = 0; i < step.changes.size(); ++i)
        QVERIFY(redo.targets[i].second == step.changes[i].after);
    stack.redone();
    QVERIFY(stack.canUndo());
    QVERIFY(!stack.canRedo());
}

// A step is judged by the parts it changed, kill or settings. Those must still be as the step left
// them and are put back; a part that was equal before and after keeps its present value.
void TestUndoStack::undoKeepsWhatTheStepDidNotChange_data()
{
    QTest::addColumn<UndoStep>("step");
    QTest::addColumn<TileState>("now");  // the tile when the undo comes
    QTest::addColumn<UndoPlan::Outcome>("outcome");
    QTest::addColumn<TileState>("target");

    const auto step = [](ActionKind kind, const TileState &before, const TileState &after) {
        return UndoStep{kind, 1000, {{3, before, after}}, {}};
    };
    using O = UndoPlan::Outcome;
    // The kill changed nothing but the kill time, so the undo removes that and leaves the newer
    // settings alone: killed(1000) with Renamed becomes idle with Renamed.
    QTest::newRow("a click keeps settings that differ since")
        << step(ActionKind::Kill, idle(), killed(1000)) << killed(1000, false, Renamed) << O::Apply << idle(Renamed);
    // The mirror case: saving changed just the settings, so these go back to Baphomet while the
    // kill at 1500 stays.
    QTest::newRow("Uložit keeps a guild member's kill since")
        << step(ActionKind::Save, idle(), idle(Renamed)) << killed(1500, false, Renamed) << O::Apply
        << killed(1500);
    // The step changed the kill as well, from 800 to none. A kill at 1500 now stands there, so
    // undoing would overwrite it. The empty target is a filler that the test does not compare.
    QTest::newRow("Původní still needs the kill it removed")
        << step(ActionKind::Original, killed(800, false, Renamed), idle()) << killed(1500) << O::Conflict
        << TileState{};
}

void TestUndoStack::undoKeepsWhatTheStepDidNotChange()
{
    QFETCH(UndoStep, step);
    QFETCH(TileState, now);
    QFETCH(UndoPlan::Outcome, outcome);
    QFETCH(TileState, target);

    UndoStack stack;
    stack.push(step);
    // The callback ignores the slot number, as the step has a single change.
    const UndoPlan plan = stack.planUndo([&](int) { return now; }, [](int) { return false; }, noAlarm);
    QCOMPARE(plan.outcome, outcome);
    if (outcome == UndoPlan::Outcome::Apply) {
        QCOMPARE(plan.targets.size(), std::size_t(1));
        QVERIFY(plan.targets.front().second == target);
    }
}

void TestUndoStack::alarmSettingsComeBackUnlessChangedSince_data()
{
    QTest::addColumn<StoredAlarm>("before");
    QTest::addColumn<StoredAlarm>("after");
    QTest::addColumn<StoredAlarm>("since");  // stored when the undo comes
    QTest::addColumn<UndoPlan::Outcome>("outcome");

    const StoredAlarm absent;
    const StoredAlarm average{AlarmFlags{true, false, false, true, false}, std::nullopt};
    const StoredAlarm own{AlarmFlags{true, true, true, false, false}, QStringLiteral("/zvuky/a.wav")};
    // Differs from own in the last flag alone; one changed box is enough for a conflict.
    const StoredAlarm ownResaved{AlarmFlags{true, true, true, false, true}, QStringLiteral("/zvuky/a.wav")};
    using O = UndoPlan::Outcome;
    QTest::newRow("untouched since, absent before") << absent << own << own << O::Apply;
    QTest::newRow("untouched since, stored before") << average << own << own << O::Apply;
    QTest::newRow("Budík unchecked since") << average << own << absent << O::AlarmConflict;
    QTest::newRow("Ulož with other boxes since") << average << own << ownResaved << O::AlarmConflict;
}

// An import's alarm settings are undone and redone only while the store
// still holds what the step left; the tiles' part is not looked at first.
void TestUndoStack::alarmSettingsComeBackUnlessChangedSince()
{
    QFETCH(StoredAlarm, before);
    QFETCH(StoredAlarm, after);
    QFETCH(StoredAlarm, since);
    QFETCH(UndoPlan::Outcome, outcome);

    UndoStep step{ActionKind::Import, 1000, {{3, idle(), idle(Renamed)}}, {}};
    step.alarm = AlarmChange{before, after, AlarmPanelState{}};
    UndoStack stack;
    stack.push(step);
    // The tile is just as the step left it, so the alarm settings alone decide the outcome.
    TileState tile = idle(Renamed);
    StoredAlarm stored = since;
    const auto current = [&](int) { return tile; };
    const auto editing = [](int) { return false; };
    // The callbacks capture by reference, so assigning to tile and stored below changes what the
    // next plan sees.
    const auto alarm = [&] { return stored; };

    const UndoPlan undo = stack.planUndo(current, editing, alarm);
    QCOMPARE(undo.outcome, outcome);
    if (outcome != UndoPlan::Outcome::Apply) {
        QVERIFY(undo.targets.empty());
        QVERIFY(!undo.alarm);
        return;
    }
    // For the rows with nothing stored before, the plan must still carry a value, namely an empty
    // StoredAlarm. That means "store nothing again" and differs from a plan without an alarm part,
    // as checked for the blocked case above.
    QVERIFY(undo.alarm == before);
    // The test does the caller's work here: settings and tile must both be put back before a redo
    // can be planned.
    stored = *undo.alarm;
    tile = undo.targets.front().second;
    stack.undone();

    // A redo needs the settings the undo left.
    const UndoPlan redo = stack.planRedo(current, editing, alarm);
    QCOMPARE(redo.outcome, UndoPlan::Outcome::Apply);
    QVERIFY(redo.alarm == after);
    stored = StoredAlarm{AlarmFlags{false, false, false, false, true}, std::nullopt};  // "Ulož" after the undo
    // The redo planned above was not committed with redone, so the same step is planned again,
    // this time against settings that neither the undo nor the step left.
    QCOMPARE(stack.planRedo(current, editing, alarm).outcome, UndoPlan::Outcome::AlarmConflict);
}

void TestUndoStack::panelAtStart_data()
{
    QTest::addColumn<StoredAlarm>("stored");
    QTest::addColumn<AlarmPanelState>("panel");

    const QString there = QStringLiteral("/zvuky/je.wav");
    // The exists callback of the test does not know this path, so it stands for a file that is
    // missing on this machine.
    const QString gone = QStringLiteral("C:\\zvuky\\a.wav");
    const AlarmFlags all{true, true, true, true, true};
    QTest::newRow("nothing stored: as at load") << StoredAlarm{} << AlarmPanelState{};
    QTest::newRow("a soubor alone is not read")
        << StoredAlarm{std::nullopt, there} << AlarmPanelState{};
    // Flags that are stored but all false are not the same as no flags: the panel is enabled here,
    // unlike in the first row.
    QTest::newRow("empty checkboxy: enabled, nothing checked")
        << StoredAlarm{AlarmFlags{}, std::nullopt} << AlarmPanelState{AlarmFlags{}, true, {}};
    QTest::newRow("checkboxy without 0: enabled, Budík off")
        << StoredAlarm{AlarmFlags{false, false, true, false, false}, std::nullopt}
        << AlarmPanelState{AlarmFlags{false, false, true, false, false}, true, {}};
    QTest::newRow("own sound with an existing file")
        << StoredAlarm{all, there} << AlarmPanelState{all, true, there};
    // The missing file loses just its path; the flags stay as stored, the own sound among them.
    QTest::newRow("own sound, the file is not here")
        << StoredAlarm{all, gone} << AlarmPanelState{all, true, {}};
    QTest::newRow("a file without the own sound is not chosen")
        << StoredAlarm{AlarmFlags{true, false, false, true, false}, there}
        << AlarmPanelState{AlarmFlags{true, false, false, true, false}, true, {}};
}

void TestUndoStack::panelAtStart()
{
    QFETCH(StoredAlarm, stored);
    QFETCH(AlarmPanelState, panel);
    // Stands in for the file system, so the result does not depend on the files of the machine
    // running the test.
    const auto exists = [](const QString &path) { return path == QLatin1String("/zvuky/je.wav"); };
    // The leading :: is needed: inside the class the plain name would find the test slot and hide
    // the free function.
    QVERIFY(::panelAtStart(stored, exists) == panel);
}

// After two pushes and one undo the second step waits for a redo. Pushing the reset removes it and
// takes its place, which leaves the kill at 1 and the reset at 3.
void TestUndoStack::newActionDropsRedo()
{
    UndoStack stack;
    stack.push({ActionKind::Kill, 1, {{1, idle(), killed(1)}}, {}});
    stack.push({ActionKind::Kill, 2, {{2, idle(), killed(2)}}, {}});
    stack.undone();
    stack.push({ActionKind::Reset, 3, {{1, killed(1), idle()}}, {}});
    QCOMPARE(stack.steps().size(), std::size_t(2));
    QVERIFY(!stack.canRedo());
    QCOMPARE(stack.nextUndo()->kind, ActionKind::Reset);
}

void TestUndoStack::keepsTheNewestSteps()
{
    UndoStack stack;
    // Seven steps more than fit, numbered from 1: steps 1 to 7 fall off the old end, so the front
    // is 8 and the newest is Capacity + 7.
    for (int i = 1; i <= UndoStack::Capacity + 7; ++i)
        stack.push({ActionKind::Kill, i, {{0, idle(), killed(i)}}, {}});
    QCOMPARE(int(stack.steps().size()), UndoStack::Capacity);
    // Keeps a later change of the constant from going below 50 steps.
    QVERIFY(UndoStack::Capacity >= 50);
    QCOMPARE(stack.steps().front().at, 8);
    QCOMPARE(stack.nextUndo()->at, UndoStack::Capacity + 7);
}

void TestUndoStack::pruneDropsOldSteps()
{
    UndoStack stack;
    for (int i = 1; i <= 5; ++i)
        stack.push({ActionKind::Kill, qint64(i) * 100, {{0, idle(), killed(i)}}, {}});
    stack.undone();  // the step of 500 can be redone
    // Steps are at 100 to 500 and the cursor is at 4 after the undo. Pruning removes 100 and 200
    // and returns their number; the step at exactly 300 stays. The cursor has to drop by the same
    // two, from 4 to 2, or the step at 500 would no longer be the next redo.
    QCOMPARE(stack.pruneBefore(300), 2);
    QCOMPARE(stack.steps().front().at, 300);
    QCOMPARE(stack.cursor(), 2);
    QCOMPARE(stack.nextRedo()->at, 500);
}

void TestUndoStack::kindCodesRoundTrip()
{
    for (ActionKind kind : {ActionKind::Kill, ActionKind::Reset, ActionKind::AfterRestart, ActionKind::KillAt,
                            ActionKind::Save, ActionKind::Original, ActionKind::Wipe, ActionKind::FromHistory}) {
        // The code read back must give the same kind, so two of these kinds cannot share a code.
        QCOMPARE(actionFromCode(actionCode(kind)), std::optional<ActionKind>(kind));
        QVERIFY(!actionName(kind).isEmpty());
    }
    // Text that is not a code gives no kind at all instead of falling back to some default.
    QCOMPARE(actionFromCode(QStringLiteral("<b>zabit</b>")), std::nullopt);
    QCOMPARE(actionText(ActionKind::Kill, QStringLiteral("Baphomet")), QStringLiteral("zabití „Baphomet“"));
}

void TestUndoStack::remoteActionReportsPlayerAndPrevious()
{
    FixedClock clock;
    SlotModel model(clock);
    // The spies must exist before the first action, since they record just the signals sent after
    // they connect.
    QSignalSpy remote(&model, &SlotModel::remoteActionApplied);
    QSignalSpy resets(&model, &SlotModel::resetRecorded);
    model.kill(0, clock.now() - 60);
    // A remote kill replaces the running countdown in one operation.
    model.applyRemote(0, clock.now() - 30, QStringLiteral("Honza"));
    QCOMPARE(model.countdown(0).killTime, clock.now() - 30);
    QCOMPARE(model.killedBy(0), QStringLiteral("Honza"));
    // Replacing a running countdown must not show up as a reset followed by a kill.
    QCOMPARE(resets.count(), 0);
    model.applyRemote(0, std::nullopt, QStringLiteral("Petr"));
    QVERIFY(!model.isRunning(0));
    model.applyRemote(0, std::nullopt, QStringLiteral("Petr"));  // already idle: nothing
    // Two signals for three remote calls: the local kill does not send this one, and neither does
    // the reset of a tile that is already idle.
    QCOMPARE(remote.count(), 2);
    // The arguments are slot, player, new kill time and the kill time it replaced: here 30 s
    // before now in place of 60 s before now.
    QCOMPARE(remote[0], (QVariantList{0, QStringLiteral("Honza"), clock.now() - 30, clock.now() - 60}));
    // A reset reports 0 as its new kill time, and as the previous one the time set by the remote
    // kill, not by the local one.
    QCOMPARE(remote[1], (QVariantList{0, QStringLiteral("Petr"), qint64(0), clock.now() - 30}));
}

// Creates a QCoreApplication without any GUI, so the tests can run where there is no display.
QTEST_GUILESS_MAIN(TestUndoStack)
#include "tst_undostack.moc"
