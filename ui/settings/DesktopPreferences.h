#pragma once

#include "core/AlarmSound.h"

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <vector>

class DesktopNotifier;
class DesktopSettingsStore;
class MessageSink;
class ModuleSpeech;
class SlotModel;
class SpawnListWindow;
class SpokenAlerts;
class TForm1;
struct DesktopSettings;
class QWidget;

// The desktop settings as the "Nastavení" dialog changes them: each change
// writes the store first and takes effect only after the write succeeded; a
// refused write is shown and changes nothing. Each setting has its home
// elsewhere (the notifier, the model, the spoken alerts, the list window,
// the main window for the moments' sounds); this reads them there.
class DesktopPreferences : public QObject
{
    Q_OBJECT

public:
    // Shows and hides "Nejbližší spawny" from the main window.
    static inline const QKeySequence ListShortcut{Qt::CTRL | Qt::Key_L};

    DesktopPreferences(TForm1 &mainWindow, SlotModel &model, DesktopSettingsStore &settings,
                       DesktopNotifier &notifier, SpokenAlerts &alerts, ModuleSpeech &speech,
                       MessageSink &messages, QObject *parent = nullptr);
    ~DesktopPreferences() override;
    Q_DISABLE_COPY_MOVE(DesktopPreferences)

    // Applies what start-up read from the store.
    void apply(const DesktopSettings &stored);

    bool notificationsOn() const;
    int warningMinutes() const;
    bool speechOn() const;
    bool listOnTop() const { return m_listOnTop; }
    bool clickThrough() const { return m_clickThrough; }
    int listOpacity() const { return m_listOpacity; }
    bool colourBlind() const;
    // "Zvuky okamžiků": the moments' own files, which the window plays.
    const MomentSounds &momentSounds() const;

    // False after a refused write (shown to the user).
    bool setNotifications(bool on);
    bool setWarningMinutes(int minutes);
    bool setSpeech(bool on);
    bool setListOnTop(bool on);
    bool setClickThrough(bool on);
    bool setListOpacity(int percent);
    bool setColourBlind(bool on);
    // `path` becomes `moment`'s sound; an empty one: the alarm's sound
    // again. A path that is no readable regular file is refused with a
    // message naming the moment, and nothing changes.
    bool setMomentSound(RingBox moment, const QString &path);
    // Plays what a ring of `moment` would play, whether the alarm is on or not.
    void playMomentSound(RingBox moment);
    void toggleList() { setListOnTop(!m_listOnTop); }

    ModuleSpeech &speech() { return m_speech; }
    // Another part of "Nastavení" (the global shortcuts), made for each new
    // dialog by `make`; none by default.
    void setExtraSection(std::function<QWidget *(QWidget *parent)> make) { m_extraSection = std::move(make); }
    QWidget *makeExtraSection(QWidget *parent) const { return m_extraSection ? m_extraSection(parent) : nullptr; }
    // Further self-contained parts (Discord), shown below it in the order
    // added; a `make` may return nullptr (nothing to show).
    void addSection(std::function<QWidget *(QWidget *parent)> make) { m_sections.push_back(std::move(make)); }
    const std::vector<std::function<QWidget *(QWidget *parent)>> &sections() const { return m_sections; }
    // The list window, null until it is first shown.
    SpawnListWindow *listWindow() const { return m_list; }

Q_SIGNALS:
    void changed();

private:
    // Writes the store; after a successful write runs takeEffect. Either
    // way views are told to show the setting as it now is.
    bool change(const std::function<void()> &storeWrite, const std::function<void()> &takeEffect);
    void showList(bool on);

    TForm1 &m_mainWindow;
    SlotModel &m_model;
    DesktopSettingsStore &m_settings;
    DesktopNotifier &m_notifier;
    SpokenAlerts &m_alerts;
    ModuleSpeech &m_speech;
    MessageSink &m_messages;
    bool m_listOnTop = false;
    bool m_clickThrough = false;
    int m_listOpacity = 100;
    SpawnListWindow *m_list = nullptr;  // owned here: a top-level window of its own
    std::function<QWidget *(QWidget *parent)> m_extraSection;
    std::vector<std::function<QWidget *(QWidget *parent)>> m_sections;
};
