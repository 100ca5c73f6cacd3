// Drives a real window on a given store file and performs store operations at
// random, through the window's own handlers: kill times written and deleted
// (tile clicks), clicks undone and redone (Ctrl+Z, Ctrl+Shift+Z), name
// overrides saved and reverted, alarm settings saved and switched off, and
// now and then "Vymazat registr".
//
// Before each operation it prints "DO <n> <effect>" and, once the handler
// returned (its writes are committed), "ACK <n>". The effect is what the
// store must show afterwards:
//   set <key> <name> <type> <hex data>   one value written
//   del <key> <name>                     one value deleted (or never there)
//   delkey <key>                         a key with all its values deleted
// A crash test kills this process at a random moment and checks that the
// store is intact and holds every acknowledged effect; the one operation
// under way may or may not be in it.
//
// Usage: store_worker <store-file> <seed> [<operations>]
//   Runs forever unless a number of operations is given. Needs
//   QT_QPA_PLATFORM=offscreen (or any display).

#include "core/AlarmFlags.h"
#include "core/SlotModel.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreLayout.h"
#include "support/TestSupport.h"
#include "ui/Fonts.h"
#include "ui/TileWidgets.h"
#include "ui/history/UndoHistory.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

namespace {

// Start-up errors and store errors go to stdout, where the test sees them.
class PrintedMessages final : public MessageSink
{
public:
    void showMessage(const QString &text) override { print("MESSAGE", text); }
    void showError(const QString &text) override { print("ERROR", text); }

private:
    static void print(const char *kind, const QString &text)
    {
        QString flat = text;
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::printf("%s %s\n", kind, flat.toUtf8().constData());
        std::fflush(stdout);
    }
};

QString keyPath(const QString &key)
{
    return key.mid(1); // as the store's table holds it: no leading backslash
}

QString hex(const QByteArray &data)
{
    return data.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(data.toHex());
}

QByteArray dword(qint32 value)
{
    QByteArray data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = char((quint32(value) >> (8 * i)) & 0xff);
    return data;
}

QByteArray sz(const QString &text)
{
    return text.toUtf8() + QByteArray(1, '\0');
}

void announce(long n, const QString &effect)
{
    std::printf("DO %ld %s\n", n, effect.toUtf8().constData());
    std::fflush(stdout);
}

void acknowledge(long n)
{
    std::printf("ACK %ld\n", n);
    std::fflush(stdout);
}

QString setEffect(const QString &key, const QString &name, int type, const QByteArray &data)
{
    return QStringLiteral("set %1 %2 %3 %4").arg(keyPath(key), name).arg(type).arg(hex(data));
}

// What an undo (or redo) of a click leaves stored: the kill time before (or
// after) it. Empty for a step that is not one click's.
QString undoEffect(const UndoStep *step, bool undo)
{
    if (!step || step->changes.size() != 1
        || (step->kind != ActionKind::Kill && step->kind != ActionKind::Reset))
        return {};
    const TileChange &change = step->changes.front();
    const std::optional<qint64> kill = undo ? change.before.kill : change.after.kill;
    const QString name = StoreLayout::slotValueName(change.slot);
    return kill ? setEffect(StoreLayout::KillTimeKey, name, 4, dword(StoreLayout::toStoredTime(*kill)))
                : QStringLiteral("del %1 %2").arg(keyPath(StoreLayout::KillTimeKey), name);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_worker <store-file> <seed> [<operations>]\n");
        return 2;
    }
    QApplication app(argc, argv);
    installDesignLook();
    const QString storeFile = QString::fromLocal8Bit(argv[1]);
    QRandomGenerator random(quint32(std::strtoul(argv[2], nullptr, 10)));
    const long limit = argc > 3 ? std::strtol(argv[3], nullptr, 10) : -1;

    FakeClock clock;
    // Each run writes kill times of its own: seed-dependent, and rising.
    clock.set(localMoment(12, 0) + qint64(random.bounded(1000000)));
    FakeSound sound;
    PrintedMessages messages;
    StoreDatabase store(storeFile);
    SettingsStore settings(store);
    SlotModel model(clock);
    TForm1 window(Services{clock, sound, model, settings, messages});
    std::printf("READY\n");
    std::fflush(stdout);

    for (long n = 0; limit < 0 || n < limit; ++n) {
        if (n % 16 == 0)
            QCoreApplication::processEvents(); // start-up reports, timers
        clock.advance(1);
        const int choice = int(random.bounded(100));
        UndoHistory &history = window.undoHistory();
        const bool undo = random.bounded(3) != 0;
        const QString undone = choice >= 45 && choice < 55
                                   ? undoEffect(undo ? history.stack().nextUndo() : history.stack().nextRedo(), undo)
                                   : QString();
        try {
            if (!undone.isEmpty()) {
                // Ctrl+Z or Ctrl+Shift+Z on a click: written, then shown.
                announce(n, undone);
                if (undo)
                    history.undo();
                else
                    history.redo();
            } else if (choice < 55) {
                // A tile click: starts an idle tile, resets a running one.
                const int slot = int(random.bounded(window.slotCount));
                const QString name = StoreLayout::slotValueName(slot);
                announce(n, window.slots[slot].running
                                ? QStringLiteral("del %1 %2").arg(keyPath(StoreLayout::KillTimeKey), name)
                                : setEffect(StoreLayout::KillTimeKey, name, 4,
                                            dword(StoreLayout::toStoredTime(clock.now()))));
                window.Kliknuti(window.buton_[slot]);
            } else if (choice < 80) {
                // A name override, or back to the default name (which
                // deletes the override).
                const int slot = int(random.bounded(window.slotCount));
                const QString name = StoreLayout::slotValueName(slot);
                const bool revert = random.bounded(3) == 0;
                const QString title = revert ? window.model().defaults(slot).name
                                             : QStringLiteral("Šéf %1").arg(n % 1000000);
                announce(n, revert ? QStringLiteral("del %1 %2").arg(keyPath(StoreLayout::NameKey), name)
                                   : setEffect(StoreLayout::NameKey, name, 1, sz(title)));
                window.e_jmeno_[slot]->setText(title);
                window.SaveSlotOverrides(slot, window.editedSettings(slot));
            } else if (choice < 94 || !window.budikbox->isChecked()) {
                // "Ulož" with the alarm on and some ring times checked.
                window.budikbox->setChecked(true);
                window.vlastnibox->setChecked(false);
                window.minbox->setChecked(random.bounded(2));
                window.prubox->setChecked(random.bounded(2));
                window.maxbox->setChecked(random.bounded(2));
                AlarmFlags flags;
                flags.alarmOn = true;
                flags.ringAtMinimum = window.minbox->isChecked();
                flags.ringAtAverage = window.prubox->isChecked();
                flags.ringAtMaximum = window.maxbox->isChecked();
                announce(n, setEffect(StoreLayout::AlarmKey, StoreLayout::AlarmFlagsValue, 1,
                                      sz(encodeAlarmFlags(flags))));
                window.uloz_budikClick(nullptr);
            } else if (choice < 99) {
                // "Budík" unchecked: the alarm settings are deleted.
                announce(n, QStringLiteral("delkey %1").arg(keyPath(StoreLayout::AlarmKey)));
                window.budikbox->setChecked(false);
            } else {
                // "Vymazat registr".
                announce(n, QStringLiteral("delkey %1").arg(keyPath(StoreLayout::RootKey)));
                window.vymazallClick(nullptr);
            }
        } catch (const StoreError &error) {
            messages.showError(error.message());
            return 1;
        }
        acknowledge(n);
    }
    return 0;
}
