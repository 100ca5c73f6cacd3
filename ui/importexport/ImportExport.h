#pragma once

#include "core/UndoStack.h"
#include "store/RegistryImport.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

class MessageSink;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SettingsStore;
class SlotModel;
class UndoHistory;

// What an import would do: each tile's change and what was left out, as
// plain text lines for the preview.
struct ImportPlan
{
    std::vector<TileChange> changes;
    // The alarm settings, when the file gives any that apply: its
    // "checkboxy" (none keeps the stored one) and its "soubor" when that
    // names an existing file here.
    bool alarm = false;
    std::optional<AlarmFlags> alarmFlags;
    std::optional<QString> alarmFile;
    QStringList lines;
    bool versionCurrent = true;

    bool isEmpty() const { return changes.empty() && !alarm; }
};

// The changes `result` makes to the tiles and the alarm panel as they are
// now: a value the file lacks keeps the current setting. Tiles in edit mode
// are left out.
ImportPlan planImport(const RegistryImport::Result &result, const SlotModel &model, UndoHistory &undo);

// The alarm settings stored after `plan` is applied to `stored`, as "Ulož"
// writes them: the file's flags, and its file only with "Vlastní zvuk"
// checked (else the stored one stays).
StoredAlarm importedAlarm(const StoredAlarm &stored, const ImportPlan &plan);

// The preview of an import. "Importovat" (or "Importovat přesto" for a file
// of another schema version) accepts it; nothing changes before.
class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    ImportDialog(const QString &file, const ImportPlan &plan, QWidget *parent = nullptr);

    QPlainTextEdit *preview() const { return m_preview; }
    QPushButton *importButton() const { return m_import; }
    const ImportPlan &plan() const { return m_plan; }

private:
    ImportPlan m_plan;
    QPlainTextEdit *m_preview;
    QPushButton *m_import;
};

// "Respawn serveru…": `minutes` times `factor` (0.1 to 10), rounded to whole
// minutes within 1 to 1440.
qint32 scaledRespawn(qint32 minutes, double factor);

// "Importovat…" and "Exportovat…" of "Nastavení": registry files of the
// store's layout read into the tiles as one undo step, and the tiles'
// overrides, kill times and alarm settings written as one.
class ImportExport : public QObject
{
    Q_OBJECT

public:
    ImportExport(SlotModel &model, SettingsStore &store, UndoHistory &undo, MessageSink &messages,
                 QWidget *window);

    // Wine's user.reg of $WINEPREFIX, or else of ~/.wine, when present.
    static QString wineUserReg();

    // Asks for a file (Wine's user.reg offered first) and shows its preview.
    void chooseImport();
    // Shows the preview of `path` non-modally; null when the file cannot be
    // read (the message is shown).
    ImportDialog *preview(const QString &path);
    // Applies `plan` in one transaction as one undo step; false (with the
    // message shown) when the store refused it.
    bool apply(const ImportPlan &plan);

    // Asks for a file and whether to include the kill times, and writes it.
    void chooseExport();
    // Writes the export to `path`; false (with the message shown) on failure.
    bool exportTo(const QString &path, bool withKillTimes);

    // "Respawn serveru…": asks for the factor (or the defaults) and whether
    // fixed tiles change too, and applies it.
    void chooseServerRespawn();
    // Every random tile's respawn time (every tile's with `fixedToo`) times
    // `factor`, or the default when `factor` is none, as one undo step of
    // ordinary overrides. Tiles in edit mode stay. False (with the message
    // shown) when the store refused it.
    bool applyServerRespawn(std::optional<double> factor, bool fixedToo);

private:
    SlotModel &m_model;
    SettingsStore &m_store;
    UndoHistory &m_undo;
    MessageSink &m_messages;
    QWidget *m_window;
    QPointer<ImportDialog> m_dialog;
};
