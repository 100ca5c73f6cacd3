#pragma once

#include "core/Countdown.h"
#include "core/SlotTable.h"
#include "store/StoreError.h"
#include "ui/Services.h"

#include <QStringList>
#include <QWidget>

#include <array>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class OpenDialog;
class PopupMenu;
class RespawnSpinBox;
class Registry;
class TileButton;
class TilePanel;

// The program's one window: 56 boss tiles on the left, the option column on
// the right. It holds all state and all handlers; each section's methods live
// in the folder of its subsystem (core/, store/, ui/, alarm/).
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(const Services &services, QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- Designed components (ui/TForm1.cpp) -------------------------------
    QTimer *Timer1;            // 60 s: random-respawn tiles
    QTimer *blik;              // 500 ms: blinking
    QPushButton *vymazall;     // "Vymazat registr"
    PopupMenu *Menu;           // tile popup menu
    QAction *Upravit;
    QAction *Ulozit;
    QAction *Default;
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

    // ---- Slot table (core/SlotTable.h) -------------------------------------
    using INFO = SlotInfo;
    std::array<INFO, SlotCapacity> slots{};
    void FillDefaultSlots();

    // ---- Tiles (ui/SlotTiles.cpp): one entry per slot, owned by the panels -
    std::array<TilePanel *, SlotCapacity> panel_{};
    std::array<QLabel *, SlotCapacity> zabit_{};     // kill time
    std::array<QLabel *, SlotCapacity> spawn_{};     // respawn window
    std::array<QLabel *, SlotCapacity> zbyva_{};     // time left
    std::array<TileButton *, SlotCapacity> buton_{};
    std::array<QLineEdit *, SlotCapacity> e_jmeno_{};
    std::array<QLineEdit *, SlotCapacity> e_napoveda_{};
    std::array<RespawnSpinBox *, SlotCapacity> e_respawn_{};
    std::array<QCheckBox *, SlotCapacity> e_box_{};   // "Pevný"
    qint32 slotCount = 0;
    void CreateSlotTile(int slot, int column, int row);

    // ---- Kill registration (core/KillRegistration.cpp) ---------------------
    qint32 halveRespawn = 0;   // set only while "Po restartu" runs
    void Kliknuti(QObject *Sender);
    void ShowRunningLook(int slot);
    void ResetSlot(int slot);
    void StoreKillTime(int slot);
    void DeleteKillTime(int slot);
    void StartCountdown(int slot);
    void porestartu_butClick(QObject *Sender);

    // ---- Countdown (core/CountdownTicks.cpp) -------------------------------
    void Timer1Timer(QObject *Sender);
    void Timer2Timer(QObject *Sender);
    void blikTimer(QObject *Sender);
    void ToggleBlink(int slot);
    void TickFixed(int slot);
    void TickRandom(int slot);

    // ---- Store (store/StoreVersion.cpp, store/SlotOverrides.cpp) -----------
    void CheckStoreVersion();
    void vymazallClick(QObject *Sender);
    void SaveSlotOverrides(int slot);
    void LoadSlot(int slot);
    void DeleteSlotOverrides(int slot);

    // ---- Edit mode (ui/EditMode.cpp) ---------------------------------------
    std::array<quint8, SlotCapacity> editing{};
    void Uprav(QObject *Sender);
    void Uloz(QObject *Sender);
    void Puvodni(QObject *Sender);

    // ---- Help pages (ui/HelpPages.cpp) -------------------------------------
    qint32 helpPage = 0;       // 0 tiles, 1 first picture, 2 second picture
    void napovedaClick(QObject *Sender);
    void setTilesVisible(bool visible);

    // ---- Alarm (alarm/AlarmPlayback.cpp, alarm/AlarmPanel.cpp) -------------
    quint8 alarmLatch = 0;     // set while no ring may start
    QString customSoundPath;   // always a copy of OpenDialog1's file name
    void RingAlarm();
    void delayTimer(QObject *Sender);
    void prehratClick(QObject *Sender);
    void budikboxClick(QObject *Sender);
    void vlastniboxClick(QObject *Sender);
    void cestaClick(QObject *Sender);
    void uloz_budikClick(QObject *Sender);
    void LoadAlarmSettings();
    void DeleteAlarmSettings();

    // Runs one event handler; a store error it raises is shown to the user
    // and the program goes on.
    template<typename Handler>
    void guarded(Handler &&handler)
    {
        try {
            handler();
        } catch (const StoreError &error) {
            showError(error.message());
        }
    }

private:
    void createComponents();
    void createOptionColumn();
    void connectHandlers();
    void connectTile(int slot);
    void arrangeTabOrder();
    void showError(const QString &message);
    void reportStartupProblems();
    int popupSlot() const;
    void setTileColour(int slot, TColor colour);
    void applyTick(int slot, const TickDecision &decision);
    bool fixedRespawn(int slot) const;

    // During start-up a stored value of the wrong type is reported once and
    // treated as absent instead of stopping the program. `read` returns
    // false for such a value; outside start-up the error goes on up.
    template<typename Read>
    bool readStored(Read &&read)
    {
        try {
            read();
            return true;
        } catch (const StoreError &error) {
            if (!m_startingUp || error.kind() != StoreError::Kind::WrongType)
                throw;
            m_startupProblems.append(error.message());
            return false;
        }
    }

    Services m_services;
    bool m_startingUp = true;
    QStringList m_startupProblems;  // values of the wrong type, skipped
    QStringList m_startupNotices;   // complete messages, as a store moved aside
};
