/*
 * Moves tile settings, kill times and alarm settings between the program and registry text files,
 * and changes the respawn of many tiles at once. An import goes from chooseImport to preview,
 * where planImport compares the parsed file with the present state and builds both the preview
 * lines and the planned changes; accepting the dialog runs apply. Both apply and
 * applyServerRespawn collect an UndoStep, write it through UndoHistory::commit in one transaction
 * and update the model after that, so a StoreError leaves the model as it was. An export reads the
 * tiles from the model but the alarm settings from the store, and changes neither.
 */
#include "ui/importexport/ImportExport.h"

#include "core/Clock.h"
#include "core/SlotModel.h"
#include "store/RegistryText.h"
#include "store/SettingsStore.h"
#include "store/StoreError.h"
#include "ui/MessageSink.h"
#include "ui/alarm/OpenDialog.h"
#include "ui/history/UndoHistory.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("ano") : QStringLiteral("ne");
}

// The moment is given in local time. An empty value means that no countdown runs, which is
// different from a kill time of 0.
QString momentText(const std::optional<qint64> &kill)
{
    return kill ? QDateTime::fromSecsSinceEpoch(*kill).toString(QStringLiteral("d. M. yyyy HH:mm:ss"))
                : QStringLiteral("neběží");
}

// Line breaks are shown as the two characters \n or \r, so a hint of two lines still takes one
// line of the preview and cannot look like a separate entry.
QString quotedText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QStringLiteral("„%1“").arg(shown);
}

} // namespace

// Merges the plan into the alarm settings it is given without storing anything. planAlarm calls it
// for the preview, and apply calls it again with what is stored at that moment, so both follow the
// same rule.
StoredAlarm importedAlarm(const StoredAlarm &stored, const ImportPlan &plan)
{
    StoredAlarm after = stored;
    if (!plan.alarm)
        return after;
    // The imported flags replace the whole set, not single boxes. A plan with a file alone keeps
    // the stored flags.
    if (plan.alarmFlags)
        after.flags = plan.alarmFlags;
    // The test looks at the merged flags. With a custom sound stored as on and file A, a plan that
    // brings just file B gives B; a plan whose flags turn the custom sound off keeps A.
    if (after.flags && after.flags->customSound && plan.alarmFile)
        after.file = plan.alarmFile;
    return after;
}

namespace {

// The alarm part of the preview: each box and the file as the panel will
// show them, and a "soubor" that is not taken, with its reason.
void planAlarm(const RegistryImport::Contents &contents, UndoHistory &undo, ImportPlan &plan, QStringList &skipped)
{
    if (!contents.alarm && !contents.alarmFile)
        return;
    const StoredAlarm stored = undo.storedAlarm();
    // The file is judged against the flags that will hold after the import: those from the
    // imported text, or the stored ones when it has none. Without either there is no custom sound
    // box to justify a file, so it is listed as skipped.
    const std::optional<AlarmFlags> flags = contents.alarm ? contents.alarm : stored.flags;
    if (contents.alarmFile) {
        const QString file = QStringLiteral("budik\\„soubor“ %1: ").arg(quotedText(*contents.alarmFile));
        if (!flags)
            skipped << file + QStringLiteral("bez „checkboxy“ se nepoužije");
        else if (!flags->customSound)
            skipped << file + QStringLiteral("„Vlastní zvuk“ není zaškrtnutý, soubor se nepoužije");
        else if (!isExistingFile(*contents.alarmFile))
            skipped << file + QStringLiteral("takový soubor na tomto počítači není");
        else
            plan.alarmFile = contents.alarmFile;
    }
    plan.alarmFlags = contents.alarm;
    // A refused file leaves plan.alarmFile empty, so an import that had nothing but that file does
    // not touch the alarm at all.
    plan.alarm = contents.alarm.has_value() || plan.alarmFile.has_value();
    if (!plan.alarm)
        return;
    // The panel can differ from the store, because boxes may have been changed without saving. The
    // preview therefore compares the panel as it is now with the panel that the merged settings
    // would give.
    const AlarmPanelState now = undo.alarmPanel();
    const StoredAlarm storedAfter = importedAlarm(stored, plan);
    const AlarmPanelState after = panelAtStart(storedAfter, isExistingFile);
    // Both must match for the alarm to drop out of the plan. If the store already agrees but the
    // panel does not, the alarm stays in, and apply then brings the panel in line without
    // recording an alarm change.
    if (storedAfter == stored && after == now) {
        plan.alarm = false;
        plan.lines << QString() << QStringLiteral("Nastavení budíku: beze změny");
        return;
    }
    plan.lines << QString() << QStringLiteral("Nastavení budíku (uloží se, jako by se stisklo „Ulož“):");
    // Each label is paired with a pointer to its flag, so one loop can compare the same box in
    // both panel states. A new flag needs a row here to appear in the preview.
    const std::pair<const char *, bool AlarmFlags::*> boxes[] = {
        {"Budík", &AlarmFlags::alarmOn},
        {"Vlastní zvuk", &AlarmFlags::customSound},
        {"minimální doba", &AlarmFlags::ringAtMinimum},
        {"průměrná doba", &AlarmFlags::ringAtAverage},
        {"maximální doba", &AlarmFlags::ringAtMaximum},
    };
    for (const auto &[label, box] : boxes) {
        if (now.checked.*box != after.checked.*box)
            plan.lines << QStringLiteral("  %1: %2 → %3")
                              .arg(QString::fromUtf8(label), yesNo(now.checked.*box), yesNo(after.checked.*box));
    }
    const auto fileText = [](const QString &file) {
        return file.isEmpty() ? QStringLiteral("žádný") : quotedText(file);
    };
    if (now.file != after.file)
        plan.lines << QStringLiteral("  soubor: %1 → %2").arg(fileText(now.file), fileText(after.file));
    // Reached when the stored settings change although the boxes and the file look the same, for
    // example when the player had already set them on the panel but not saved them. The line keeps
    // the heading from standing alone.
    if (now.checked == after.checked && now.file == after.file)
        plan.lines << QStringLiteral("  na panelu beze změny");
}

} // namespace

// Compares and describes, but writes nothing; `undo` serves to read the tiles, the stored alarm
// and the panel. The text lines and the changes are built together, so what the player reads
// matches what the plan holds.
ImportPlan planImport(const RegistryImport::Result &result, const SlotModel &model, UndoHistory &undo)
{
    ImportPlan plan;
    plan.versionCurrent = result.versionCurrent();
    // Another version or none is a warning, not a refusal: the rest of the plan is built as usual,
    // and the dialog words its button differently.
    if (!plan.versionCurrent) {
        plan.lines << (result.version ? QStringLiteral("Soubor má verzi %1, tento program čte verzi 14: při startu by "
                                                       "se takové nastavení zahodilo.")
                                            .arg(*result.version)
                                      : QStringLiteral("Soubor nemá hodnotu „verze“: při startu by se takové nastavení "
                                                       "zahodilo."))
                   << QString();
    }
    for (int slot = 0; slot < model.count(); ++slot) {
        const RegistryImport::SlotValues &values = result.contents.slots.at(static_cast<std::size_t>(slot));
        if (values.isEmpty())
            continue;
        // `before` stays as the reference for the comparison, while `s` refers into `after`, so
        // the assignments below build the new state in place. A value missing from the import
        // keeps what the tile has now, not its default.
        const TileState before = undo.current(slot);
        TileState after = before;
        SlotSettings &s = after.settings;
        s.name = values.name.value_or(s.name);
        s.respawnMinutes = values.respawnMinutes.value_or(s.respawnMinutes);
        s.fixed = values.fixed.value_or(s.fixed);
        s.hint = values.hint.value_or(s.hint);
        // This has to follow the assignment of `fixed`, since a fixed tile cannot have a halved
        // countdown. If the import makes a tile fixed and also brings a halved kill, the kill is
        // taken and the halving is dropped. Without an imported kill time a running countdown
        // stays as it is.
        if (values.killTime) {
            after.kill = values.killTime;
            after.halved = values.halved && !s.fixed;
        }
        // Values equal to the present ones are no change, so importing the same settings twice
        // gives no tile lines the second time.
        if (after == before)
            continue;
        // The name is inserted last, and the lines below pass both texts to a single arg call.
        // Names and hints are free text, and one containing %2 would otherwise be taken for a
        // placeholder by a later arg.
        const QString title = QStringLiteral("Dlaždice %1 %2:").arg(slot + 1).arg(quotedText(before.settings.name));
        // The tile is named in the preview but not added to the changes, so an open edit is not
        // overwritten.
        if (model.isEditing(slot)) {
            plan.lines << title << QStringLiteral("  vynecháno: dlaždice se právě upravuje");
            continue;
        }
        plan.lines << title;
        const SlotSettings &b = before.settings;
        if (b.name != s.name)
            plan.lines << QStringLiteral("  jméno: %1 → %2").arg(quotedText(b.name), quotedText(s.name));
        if (b.respawnMinutes != s.respawnMinutes)
            plan.lines << QStringLiteral("  respawn: %1 → %2 minut").arg(b.respawnMinutes).arg(s.respawnMinutes);
        if (b.fixed != s.fixed)
            plan.lines << QStringLiteral("  pevný: %1 → %2").arg(yesNo(b.fixed), yesNo(s.fixed));
        if (b.hint != s.hint)
            plan.lines << QStringLiteral("  nápověda: %1 → %2").arg(quotedText(b.hint), quotedText(s.hint));
        if (before.kill != after.kill || before.halved != after.halved)
            plan.lines << QStringLiteral("  zabit: %1 → %2%3")
                              .arg(momentText(before.kill), momentText(after.kill),
                                   after.halved ? QStringLiteral(" (po restartu)") : QString());
        plan.changes.push_back({slot, before, after});
    }
    if (plan.changes.empty())
        plan.lines << QStringLiteral("Soubor nemění žádnou dlaždici.");
    // Reasons are collected apart from plan.lines because planAlarm adds to both, and the skipped
    // part has to come after all the changes.
    QStringList skipped;
    planAlarm(result.contents, undo, plan, skipped);
    if (result.oldKillTimes > 0)
        skipped << QStringLiteral("časy zabití, jejichž okno už uplynulo: %1").arg(result.oldKillTimes);
    if (result.foreignKeys > 0)
        skipped << QStringLiteral("klíče mimo Software\\Quorvantel: %1").arg(result.foreignKeys);
    if (result.deletions > 0)
        skipped << QStringLiteral("řádky mazání („[-…]“, „=-“): %1").arg(result.deletions);
    if (result.otherValues > 0)
        skipped << QStringLiteral("jiné hodnoty (historie, cech, plocha…): %1").arg(result.otherValues);
    for (const QString &line : result.skipped)
        skipped << line;
    if (!skipped.isEmpty()) {
        plan.lines << QString() << QStringLiteral("Vynecháno:");
        for (const QString &line : skipped)
            plan.lines << QStringLiteral("  ") + line;
    }
    return plan;
}

// Shows the plan's lines and hands the plan back through plan() once accepted; the dialog itself
// stores nothing.
ImportDialog::ImportDialog(const QString &file, const ImportPlan &plan, QWidget *parent)
    : QDialog(parent), m_plan(plan), m_preview(new QPlainTextEdit(this)),
      m_import(new QPushButton(plan.versionCurrent ? QStringLiteral("Importovat") : QStringLiteral("Importovat přesto"),
                               this))
{
    setWindowTitle(QStringLiteral("Import nastavení"));
    setObjectName(QStringLiteral("importDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(this);
    // A path may contain characters that look like markup; plain text shows them as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(QStringLiteral("Změny ze souboru %1:").arg(QDir::toNativeSeparators(file)));
    layout->addWidget(label);
    m_preview->setReadOnly(true);
    // Without wrapping, each planned line stays on one row and a long hint is reached by
    // scrolling.
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview->setPlainText(plan.lines.join(QLatin1Char('\n')));
    m_preview->setMinimumSize(520, 320);
    layout->addWidget(m_preview);
    auto *buttons = new QDialogButtonBox(this);
    m_import->setObjectName(QStringLiteral("importovat"));
    // An empty plan can be read but not accepted. A foreign version alone does not disable the
    // button.
    m_import->setEnabled(!plan.isEmpty());
    buttons->addButton(m_import, QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Zrušit"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The window becomes the QObject parent and so deletes this object. The model, store, history and
// message sink are held by reference and must outlive it.
ImportExport::ImportExport(SlotModel &model, SettingsStore &store, UndoHistory &undo, MessageSink &messages,
                           QWidget *window)
    : QObject(window), m_model(model), m_store(store), m_undo(undo), m_messages(messages), m_window(window)
{
}

// Tries the folder from WINEPREFIX first, then .wine in the home folder. A prefix that is set but
// has no user.reg does not end the search. The result is empty when neither has one.
QString ImportExport::wineUserReg()
{
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    for (const QString &folder : {prefix, QDir::home().filePath(QStringLiteral(".wine"))}) {
        if (folder.isEmpty())
            continue;
        QString file = QDir(folder).filePath(QStringLiteral("user.reg"));
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

void ImportExport::chooseImport()
{
    // The path is just the dialog's starting point, with the file already selected when it was
    // found. Cancel gives an empty path and ends the import here.
    const QString wine = wineUserReg();
    const QString path = QFileDialog::getOpenFileName(
        m_window, QStringLiteral("Importovat nastavení"), wine,
        QStringLiteral("Soubory registru (*.reg);;Všechny soubory (*)"));
    if (!path.isEmpty())
        preview(path);
}

// Returns the open dialog, or null after showing the error when the file cannot be interpreted.
// The dialog is not modal, so the function returns before the player decides, and the tiles can
// change in the meantime.
ImportDialog *ImportExport::preview(const QString &path)
{
    const RegistryImport::Result result = RegistryImport::interpret(
        RegistryText::parseFile(path), m_model.count(), [this] {
            // Filled by a lambda that is called at once. Entries from m_model.count() up to
            // SlotCapacity keep their default values.
            std::array<SlotSettings, SlotCapacity> current{};
            for (int slot = 0; slot < m_model.count(); ++slot)
                current.at(static_cast<std::size_t>(slot)) = m_model.settings(slot);
            return current;
        }(), m_model.clock().now());
    if (!result.ok()) {
        m_messages.showError(QStringLiteral("Import ze souboru %1 nejde: %2")
                                 .arg(QDir::toNativeSeparators(path), result.error));
        return nullptr;
    }
    // A preview still open from an earlier import is removed, so two plans cannot wait for
    // acceptance side by side. This comes after the error check: a file that cannot be read leaves
    // the older preview in place.
    delete m_dialog;
    m_dialog = new ImportDialog(path, planImport(result, m_model, m_undo), m_window);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &QDialog::accepted, this, [this, dialog = m_dialog] {
        if (dialog)
            apply(dialog->plan());
    });
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    return m_dialog;
}

// Returns false when the store refused the import; the error has then been shown, and neither the
// tiles nor the panel have changed.
bool ImportExport::apply(const ImportPlan &plan)
{
    // The tiles may have changed while the preview was open: the step starts
    // from their state now and each change keeps only what it imports.
    UndoStep step{ActionKind::Import, m_model.clock().now(), {}, {}, {}};
    for (const TileChange &planned : plan.changes) {
        // Checked again here, as editing may have begun after the preview was built. Such a tile
        // is left out without a message, and the others are still imported.
        if (planned.slot < 0 || planned.slot >= m_model.count() || m_model.isEditing(planned.slot))
            continue;
        TileState after = m_undo.current(planned.slot);
        after.settings = planned.after.settings;
        // The kill is taken over just when the plan changes it. If the preview saw a kill at 1000,
        // the player has since entered 5000 and the file merely renames the tile, 5000 stays.
        if (planned.after.kill != planned.before.kill || planned.after.halved != planned.before.halved) {
            after.kill = planned.after.kill;
            after.halved = planned.after.halved;
        }
        // The state before is read anew, so an undo returns to the tile as it was on acceptance,
        // not as it was in the preview.
        step.changes.push_back({planned.slot, m_undo.current(planned.slot), after});
    }
    // commit takes the step over by move, but the changes are needed inside the write callback and
    // again for the model.
    const std::vector<TileChange> changes = step.changes;
    std::optional<StoredAlarm> alarm;
    try {
        // The merge is repeated on the settings stored now. If it changes nothing, the step gets
        // no alarm part and nothing is written for it, but `alarm` is set, so the panel is still
        // refreshed below. The panel's present state goes into the step for undo to show again.
        if (plan.alarm) {
            const StoredAlarm before = m_undo.storedAlarm();
            alarm = importedAlarm(before, plan);
            if (*alarm != before)
                step.alarm = AlarmChange{before, *alarm, m_undo.alarmPanel()};
        }
        // Read before the step is moved away; afterwards step.alarm can no longer be relied on.
        const bool writeAlarm = step.alarm.has_value();
        // The callback runs inside commit's transaction, so tiles, alarm, history lines and undo
        // step are stored together or not at all.
        m_undo.commit(std::move(step), [&] {
            for (const TileChange &change : changes) {
                m_store.writeOverrides(change.slot, change.after.settings, m_model.defaults(change.slot));
                if (change.after.kill
                    && (change.after.kill != change.before.kill || change.after.halved != change.before.halved))
                    m_store.writeKillTime(change.slot, *change.after.kill, change.after.halved);
            }
            if (writeAlarm)
                m_undo.writeAlarm(*alarm);
        });
    } catch (const StoreError &error) {
        m_messages.showError(QStringLiteral("Import se neuložil, nic se nezměnilo: %1").arg(error.message()));
        return false;
    }
    // The panel as a start with the stored settings shows it.
    if (alarm)
        m_undo.showAlarmPanel(panelAtStart(*alarm, isExistingFile));
    // Settings first: the imported countdown uses the imported respawn time.
    // A kill goes through the model as a click's does, so the guild hears it.
    for (const TileChange &change : changes) {
        m_model.setSettings(change.slot, change.after.settings);
        // The same condition as for writing the kill time, so model and store agree. A tile that
        // just gets a new name keeps its countdown and sends no new kill to the guild.
        if (change.after.kill && (change.after.kill != change.before.kill || change.after.halved != change.before.halved)) {
            SlotModel::KillOptions options = SlotModel::KillOptions::enteredAfterwards();
            options.halved = change.after.halved;
            m_model.kill(change.slot, *change.after.kill, options);
        }
    }
    return true;
}

void ImportExport::chooseExport()
{
    const QString path = QFileDialog::getSaveFileName(m_window, QStringLiteral("Exportovat nastavení"),
                                                      QDir::home().filePath(QStringLiteral("quorvantel.reg")),
                                                      QStringLiteral("Soubory registru (*.reg)"));
    if (path.isEmpty())
        return;
    // Closing the question with Escape counts as No: the export goes on, without kill times.
    const auto answer = QMessageBox::question(m_window, QStringLiteral("Exportovat nastavení"),
                                              QStringLiteral("Exportovat i časy zabití běžících dlaždic?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    exportTo(path, answer == QMessageBox::Yes);
}

// Puts in just what differs from the defaults. As an import leaves missing values alone, a tile
// exported with its default of 60 minutes does not bring a tile set to 90 back to 60.
bool ImportExport::exportTo(const QString &path, bool withKillTimes)
{
    RegistryImport::Contents contents;
    for (int slot = 0; slot < m_model.count(); ++slot) {
        RegistryImport::SlotValues &values = contents.slots.at(static_cast<std::size_t>(slot));
        const SlotSettings &now = m_model.settings(slot);
        const SlotSettings &defaults = m_model.defaults(slot);
        if (now.name != defaults.name)
            values.name = now.name;
        if (now.respawnMinutes != defaults.respawnMinutes)
            values.respawnMinutes = now.respawnMinutes;
        if (now.fixed != defaults.fixed)
            values.fixed = now.fixed;
        if (now.hint != defaults.hint)
            values.hint = now.hint;
        if (withKillTimes && m_model.isRunning(slot)) {
            values.killTime = m_model.countdown(slot).killTime;
            values.halved = m_model.isHalved(slot);
        }
    }
    // The alarm comes from the store, so boxes changed on the panel but not saved are not
    // exported. A failed read ends the export before the target file is opened.
    try {
        const StoredSettings stored = m_store.load(0);
        if (stored.alarmFlags)
            contents.alarm = decodeAlarmFlags(*stored.alarmFlags);
        // A file goes out together with its flags or not at all, because planAlarm may have no
        // flags to judge a lone file by.
        if (stored.alarmFlags && stored.alarmFile)
            contents.alarmFile = stored.alarmFile;
    } catch (const StoreError &error) {
        m_messages.showError(QStringLiteral("Export nejde, nastavení budíku nelze přečíst: %1").arg(error.message()));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed export
    // leaves an existing file as it was. The conditions run in order and stop at the first
    // failure, whose text errorString() then gives.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(RegistryText::writeRegedit5(RegistryImport::exportValues(contents, m_model.count()))) < 0
        || !file.commit()) {
        m_messages.showError(QStringLiteral("Soubor %1 nelze zapsat: %2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    return true;
}

// Rounds to whole minutes, halves upwards: 45 minutes at 0.5 give 22.5 and so 23. A factor of 20
// counts as 10. The product is limited before the cast, since converting a double beyond the range
// of qint32 is undefined; clampRespawnMinutes then applies the program's own range.
qint32 scaledRespawn(qint32 minutes, double factor)
{
    const double scaled = std::round(static_cast<double>(minutes) * std::clamp(factor, 0.1, 10.0));
    return clampRespawnMinutes(static_cast<qint32>(std::clamp(scaled, 0.0, 100000.0)));
}

void ImportExport::chooseServerRespawn()
{
    QDialog dialog(m_window);
    dialog.setWindowTitle(QStringLiteral("Respawn serveru"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *multiply = new QRadioButton(QStringLiteral("Vynásobit respawn náhodných dlaždic:"), &dialog);
    auto *factor = new QDoubleSpinBox(&dialog);
    factor->setRange(0.1, 10.0);
    factor->setDecimals(2);
    factor->setSingleStep(0.1);
    factor->setValue(1.0);
    factor->setAccessibleName(QStringLiteral("Násobek respawnu"));
    auto *defaults = new QRadioButton(QStringLiteral("Vrátit všem výchozí respawn"), &dialog);
    auto *fixedToo = new QCheckBox(QStringLiteral("Změnit i pevné dlaždice"), &dialog);
    multiply->setChecked(true);
    // The factor has a meaning just while multiplying is chosen. The two radio buttons exclude
    // each other because they share the dialog as parent.
    connect(multiply, &QRadioButton::toggled, factor, &QWidget::setEnabled);
    layout->addWidget(multiply);
    layout->addWidget(factor);
    layout->addWidget(defaults);
    layout->addWidget(fixedToo);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Použít"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Zrušit"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // No factor stands for going back to the defaults.
    applyServerRespawn(multiply->isChecked() ? std::optional<double>(factor->value()) : std::nullopt,
                       fixedToo->isChecked());
}

// The factor applies to the present respawn, not to the default, so repeated use adds up: 60
// minutes at 0.5 become 30, and the next time 15, before clamping.
bool ImportExport::applyServerRespawn(std::optional<double> factor, bool fixedToo)
{
    UndoStep step{ActionKind::ServerRespawn, m_model.clock().now(), {}, {}, {}};
    for (int slot = 0; slot < m_model.count(); ++slot) {
        const SlotSettings &now = m_model.settings(slot);
        // Tiles being edited and those without a positive respawn keep their value, also when the
        // defaults are restored. Fixed tiles take part just when asked for.
        if (m_model.isEditing(slot) || (now.fixed && !fixedToo) || now.respawnMinutes <= 0)
            continue;
        TileState after = m_undo.current(slot);
        after.settings.respawnMinutes =
            factor ? scaledRespawn(now.respawnMinutes, *factor) : m_model.defaults(slot).respawnMinutes;
        // Tiles whose respawn comes out the same are left out. With a factor of 1 the step may end
        // up empty; commit then adds no history line and no undo step, and the result is still
        // true.
        if (after.settings != now)
            step.changes.push_back({slot, m_undo.current(slot), after});
    }
    const std::vector<TileChange> changes = step.changes;
    try {
        m_undo.commit(std::move(step), [&] {
            for (const TileChange &change : changes)
                m_store.writeOverrides(change.slot, change.after.settings, m_model.defaults(change.slot));
        });
    } catch (const StoreError &error) {
        m_messages.showError(QStringLiteral("Respawn serveru se neuložil, nic se nezměnilo: %1").arg(error.message()));
        return false;
    }
    // Done after the commit, so the tiles do not show a respawn that was not stored. Kill times
    // are not written or entered anew here.
    for (const TileChange &change : changes)
        m_model.setSettings(change.slot, change.after.settings);
    return true;
}
