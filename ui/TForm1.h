#pragma once

#include "core/AlarmSound.h"
#include "core/SlotModel.h"
#include "core/UndoStack.h"
#include "store/StoreError.h"
#include "ui/Services.h"

#include <QStringList>
#include <QTime>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class OpenDialog;
class PopupMenu;
class RespawnSpinBox;
struct StoredSettings;
struct StoredSlot;
class TickScheduler;
class TileButton;
class TileFacePictures;
class TilePanel;
class UndoHistory;

// One kind of tile editor for every slot, made the first time it is wanted:
// most tiles are never edited, and 224 hidden editors made at start would
// cost start-up time and memory. Asking for a slot's editor makes all four
// editors of that tile; `made` tells whether they exist without making them.
template<typename Editor>
class TileEditors
{
public:
    explicit TileEditors(std::function<void(int)> make) : m_make(std::move(make)) {}

    Editor *operator[](std::size_t slot) const
    {
        if (!m_editors[slot])
            m_make(int(slot));
        return m_editors[slot];
    }
    Editor *made(int slot) const { return m_editors[slot]; }
    void set(int slot, Editor *editor) { m_editors[slot] = editor; }

private:
    std::function<void(int)> m_make;
    std::array<Editor *, SlotCapacity> m_editors{};
};

// Intervals of the tile timers, in milliseconds.
namespace TickPeriod {
constexpr int Timer1 = 60000;  // random-respawn tiles
constexpr int Timer2 = 1000;   // fixed-respawn tiles
constexpr int Blink = 500;     // blinking
} // namespace TickPeriod

// The program's one window: 56 boss tiles on the left, the option column on
// the right. Its handlers read the widgets, write the store, call the slot
// model and paint the tiles from the model's state; every rule lives in the
// model. The method files are under ui/ and ui/handlers/, by subsystem.
class TForm1 : public QWidget
{
    Q_OBJECT
    friend class TForm1TestAccess;  // tests and benchmarks (tests/support)

    // Each section lists what the rest of the program and the tests call,
    // then, as private, what only the window's own method files use.

public:
    explicit TForm1(const Services &services, QWidget *parent = nullptr);
    ~TForm1() override;
    Q_DISABLE_COPY_MOVE(TForm1)

    SlotModel &model() { return m_model; }

    // ---- Designed components (ui/TForm1.cpp) -------------------------------
    QTimer *Timer1;            // 60 s: random-respawn tiles
    QTimer *blik;              // 500 ms: blinking
    QPushButton *vymazall;     // "Vymazat registr"
    PopupMenu *Menu;           // tile popup menu
    QAction *Upravit;
    QAction *Ulozit;
    QAction *Default;
    QAction *ZabitV;           // "Zabit v…": a kill time entered afterwards
    QCheckBox *budikbox;       // "Budík"
    OpenDialog *OpenDialog1;   // choice of the custom sound
    QPushButton *cesta;        // "Nahrát vlastní zvuk"
    QCheckBox *vlastnibox;     // "Vlastní zvuk"
    QPushButton *prehrat;      // "Přehrát"
    TilePanel *options;        // frame of the ring-time controls
    QCheckBox *minbox;
    QCheckBox *prubox;
    QCheckBox *maxbox;
    QLabel *caszvoneni;        // "Čas zvonění:"
    QPushButton *uloz_budik;   // "Ulož"
    QTimer *Timer2;            // 1 s: fixed-respawn tiles
    QTimer *delay;             // 2 s one-shot: releases the alarm latch
    QPushButton *napoveda;     // "Nápověda" / "Další"
    QLabel *obrazek;           // second help picture
    QLabel *popis;             // first help picture
    QPushButton *porestartu_but; // "Po restartu"

    // ---- Slots, held by the model: each one's countdown (its defaults and
    // current settings are model().defaults() and model().settings()) -------
    using INFO = SlotCountdown;
    const std::array<INFO, SlotCapacity> &slots;
    const qint32 slotCount;

    // ---- Tiles (ui/SlotTiles.cpp): one entry per slot, owned by the panels -
    std::array<TilePanel *, SlotCapacity> panel_{};
    std::array<QLabel *, SlotCapacity> zabit_{};     // kill time
    std::array<QLabel *, SlotCapacity> spawn_{};     // respawn window
    std::array<QLabel *, SlotCapacity> zbyva_{};     // time left
    std::array<TileButton *, SlotCapacity> buton_{};
    // The editors of edit mode, made on first use (TileEditors).
    TileEditors<QLineEdit> e_jmeno_{[this](int slot) { makeEditors(slot); }};
    TileEditors<QLineEdit> e_napoveda_{[this](int slot) { makeEditors(slot); }};
    TileEditors<RespawnSpinBox> e_respawn_{[this](int slot) { makeEditors(slot); }};
    TileEditors<QCheckBox> e_box_{[this](int slot) { makeEditors(slot); }};   // "Pevný"
private:
    void CreateSlotTile(int slot, int column, int row);
    void makeEditors(int slot);
    void paintSlot(int slot, SlotModel::Changes changes);
    void ShowRunningLook(int slot);
    void showIdleLook(int slot);
    void showSettings(int slot);
public:

    // ---- Kill registration (ui/handlers/KillHandlers.cpp) -------------------
    void Kliknuti(QObject *Sender);
    void StoreKillTime(int slot, qint64 moment);
    void DeleteKillTime(int slot);
    void StartCountdown(int slot, qint64 killTime, const SlotModel::KillOptions &options);
    void porestartu_butClick(QObject *Sender);
    void ZabitVClick(QObject *Sender);
    // A kill of `slot` at `moment`, as a click (now) or "Zabit v…"
    // (`afterwards`) records it: one undo step, the history, the store and
    // then the model; a running tile takes the new kill time. The caller
    // checks edit mode; a StoreError leaves everything as it was.
    void recordKill(int slot, qint64 moment, bool afterwards);
private:
    // A reset the player can undo; one that opening the editors makes is
    // the player's own and not shared with the guild (Origin::Editor).
    void ResetSlot(int slot, SlotModel::Origin origin = SlotModel::Origin::User);
public:

    // ---- Countdown (ui/handlers/CountdownHandlers.cpp) ----------------------
    void Timer1Timer(QObject *Sender);
    void Timer2Timer(QObject *Sender);
    void blikTimer(QObject *Sender);

    // ---- Store (ui/handlers/StoreHandlers.cpp) ------------------------------
    void vymazallClick(QObject *Sender);
    void SaveSlotOverrides(int slot, const SlotSettings &edited);
    void LoadSlot(int slot, const StoredSlot &stored);
private:
    void CheckStoreVersion();
    void DeleteSlotOverrides(int slot, bool killTimeToo);
public:

    // ---- Edit mode (ui/handlers/EditModeHandlers.cpp) -----------------------
    void Uprav(QObject *Sender);
    void Uloz(QObject *Sender);
    void Puvodni(QObject *Sender);
    SlotSettings editedSettings(int slot);

    // ---- Undo and history (ui/history/): the handlers above record steps ---
    QAction *Historie;         // "Historie…" in the tile menu
    UndoHistory &undoHistory() { return *m_undoHistory; }
    // Opens the history window on the tile whose menu is open (or on every
    // boss from elsewhere).
    void HistorieClick(QObject *Sender);

    // ---- Help pages (ui/handlers/HelpPageHandlers.cpp) ----------------------
    void napovedaClick(QObject *Sender);
private:
    qint32 helpPage = 0;       // 0 tiles, 1 first picture, 2 second picture
    void setTilesVisible(bool visible);
public:

    // ---- Alarm (ui/alarm/AlarmPlayback.cpp, ui/alarm/AlarmPanel.cpp) --------
    // The own sound's file is OpenDialog1->FileName, the dialog's file name.
    void delayTimer(QObject *Sender);
    void prehratClick(QObject *Sender);
    void cestaClick(QObject *Sender);
    void uloz_budikClick(QObject *Sender);
    // The ring moments' own sounds of "Nastavení": a moment with a file
    // plays it instead of the alarm's sound; whether it rings stays the
    // alarm's to decide. Setting them makes every file ready to play.
    const MomentSounds &momentSounds() const { return m_momentSounds; }
    void setMomentSounds(const MomentSounds &sounds);
    // "Přehrát" of a moment in "Nastavení": what its ring would play now,
    // ignoring the alarm switch and the latch and changing neither.
    void playMomentSound(RingBox moment);
private:
    // A ring of `moment` (None: the alarm's sound, whatever the moment).
    void RingAlarm(RingBox moment = RingBox::None);
    void playAlarmSound(AlarmSoundChoice::Sound sound, RingBox moment);
    // The output's later report that a file gave way to the built-in sound:
    // shown for any file still in use, naming the moments that use it.
    void reportSoundProblem(const QString &path, SoundFileState state, const QString &reason);
    // Hands the output every file a ring may play: the own sound's and the
    // moments'.
    void prepareAlarmFiles();
    void ringMoment(int slot, RingBox moment);
    void budikboxClick(QObject *Sender);
    void vlastniboxClick(QObject *Sender);
    void LoadAlarmSettings(const StoredSettings &stored);
    void DeleteAlarmSettings();
    AlarmFlags checkedAlarmFlags() const;
    // The panel's state for an import and its undo (UndoHistory::AlarmPanel).
    AlarmPanelState shownAlarmPanel() const;
    void showAlarmPanel(const AlarmPanelState &state);
public:

    // Runs one event handler; a store error it raises is shown to the user
    // and the program goes on. A handler writes the store before it changes
    // anything, so after an error the window is as it was.
    template<typename Handler>
    void guarded(Handler &&handler)
    {
        try {
            handler();
        } catch (const StoreError &error) {
            showError(error.message());
        }
    }

Q_SIGNALS:
    // Start-up is over: `delay` let the first ring through.
    void startupFinished();

private:
    void createComponents();
    void createOptionColumn();
    void connectHandlers();
    void connectTile(int slot);
    void arrangeTabOrder();
    void showError(const QString &message);
    void reportStartupProblems();
    int popupSlot() const;

    Services m_services;
    SlotModel &m_model;
    SettingsStore &m_store;
    MomentSounds m_momentSounds;  // "Zvuky okamžiků", set from the desktop settings
    // Whether the latch now held was taken by a warning ahead, and the moment
    // that rang while it held: it rings when the latch ends.
    bool m_latchedByWarning = false;
    std::optional<RingBox> m_ringAfterWarning;
    UndoHistory *m_undoHistory = nullptr;  // a child; made once the store's version is checked
    QStringList m_startupProblems;  // values skipped at start-up
    QStringList m_startupNotices;   // complete messages, as a store moved aside
    std::unique_ptr<TileFacePictures> m_facePictures;  // shared by the blinking tiles
    // Runs Timer1, Timer2 and blik while a tile needs them, on their phase.
    TickScheduler *m_ticks = nullptr;
    // Asks for the time of day of a kill of `boss` entered afterwards;
    // nothing on Cancel. Tests replace the dialog.
    std::function<std::optional<QTime>(const QString &boss, QTime preset, bool withSeconds)> askKillTime;
};
