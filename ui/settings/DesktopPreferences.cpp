#include "ui/settings/DesktopPreferences.h"

#include "core/SlotModel.h"
#include "media/sound/SoundFile.h"
#include "media/speech/ModuleSpeech.h"
#include "media/speech/SpokenAlerts.h"
#include "notify/DesktopNotifier.h"
#include "store/DesktopSettings.h"
#include "store/StoreError.h"
#include "ui/MessageSink.h"
#include "ui/TForm1.h"
#include "ui/spawnlist/SpawnListWindow.h"

#include <QTimer>

namespace {

// Why the store could not keep `path` as a moment's file; empty if it can.
QString soundPathProblem(const QString &path)
{
    if (path.size() > DesktopSettingsStore::MaximumSoundPathLength)
        return QStringLiteral("Cesta k souboru je delší než %1 znaků!")
            .arg(DesktopSettingsStore::MaximumSoundPathLength);
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("Cesta k souboru není úplná (nezačíná znakem „/“)!");
    if (!DesktopSettingsStore::isValidSoundPath(path))
        return QStringLiteral("Cesta k souboru obsahuje řídicí znak, například konec řádku!");
    return {};
}

} // namespace

DesktopPreferences::DesktopPreferences(TForm1 &mainWindow, SlotModel &model, DesktopSettingsStore &settings,
                                       DesktopNotifier &notifier, SpokenAlerts &alerts, ModuleSpeech &speech,
                                       MessageSink &messages, QObject *parent)
    : QObject(parent), m_mainWindow(mainWindow), m_model(model), m_settings(settings), m_notifier(notifier),
      m_alerts(alerts), m_speech(speech), m_messages(messages)
{
}

DesktopPreferences::~DesktopPreferences()
{
    // The list has no parent widget to delete it. Its destructor may still write a pending
    // geometry, so the store and the message sink must be alive here.
    delete m_list;
}

void DesktopPreferences::apply(const DesktopSettings &stored)
{
    m_alerts.setEnabled(stored.speechOn);
    m_model.setPalette(stored.colourBlind ? StagePalette::ColourBlind : StagePalette::Classic);
    // Nothing to hand over unless a moment has a file: the output is then
    // asked exactly as without these settings.
    if (stored.momentSounds != m_mainWindow.momentSounds())
        m_mainWindow.setMomentSounds(stored.momentSounds);
    m_clickThrough = stored.clickThrough;
    m_listOpacity = stored.listOpacity;
    m_listOnTop = stored.listOnTop;
    // Once the event loop runs: after the main window has shown, so the list
    // is mapped above it also where no window manager keeps it there.
    if (m_listOnTop)
        QTimer::singleShot(0, this, [this] {
            if (m_listOnTop)
                showList(true);
        });
}

bool DesktopPreferences::notificationsOn() const
{
    return m_notifier.isEnabled();
}

int DesktopPreferences::warningMinutes() const
{
    return m_model.warningMinutes();
}

bool DesktopPreferences::speechOn() const
{
    return m_alerts.isEnabled();
}

bool DesktopPreferences::change(const std::function<void()> &storeWrite, const std::function<void()> &takeEffect)
{
    try {
        storeWrite();
    } catch (const StoreError &error) {
        m_messages.showError(error.message());
        // A clicked box already shows the wanted value; this signal makes the dialog put it back.
        Q_EMIT changed();  // views show the setting as it still is
        return false;
    }
    takeEffect();
    Q_EMIT changed();
    return true;
}

bool DesktopPreferences::setNotifications(bool on)
{
    return change([&] { m_settings.writeNotifications(on); }, [&] { m_notifier.setEnabled(on); });
}

bool DesktopPreferences::setWarningMinutes(int minutes)
{
    return change([&] { m_settings.writeWarningMinutes(minutes); }, [&] { m_model.setWarningMinutes(minutes); });
}

bool DesktopPreferences::setSpeech(bool on)
{
    return change([&] { m_settings.writeSpeech(on); }, [&] {
        m_alerts.setEnabled(on);
        if (on)
            m_speech.warmUp();
    });
}

bool DesktopPreferences::setListOnTop(bool on)
{
    return change([&] { m_settings.writeListOnTop(on); }, [&] {
        m_listOnTop = on;
        showList(on);
    });
}

bool DesktopPreferences::setClickThrough(bool on)
{
    return change([&] { m_settings.writeClickThrough(on); }, [&] {
        m_clickThrough = on;
        if (m_list)
            m_list->setClickThrough(on);
    });
}

bool DesktopPreferences::colourBlind() const
{
    return m_model.palette() == StagePalette::ColourBlind;
}

bool DesktopPreferences::setColourBlind(bool on)
{
    return change([&] { m_settings.writeColourBlind(on); },
                  [&] { m_model.setPalette(on ? StagePalette::ColourBlind : StagePalette::Classic); });
}

const MomentSounds &DesktopPreferences::momentSounds() const
{
    return m_mainWindow.momentSounds();
}

bool DesktopPreferences::setMomentSound(RingBox moment, const QString &path)
{
    if (!path.isEmpty()) {
        // Checked at the choice as at each ring: only a regular file that
        // can be read, by a path the store can keep.
        const SoundFileState state = soundFileState(path);
        QString problem = soundFileProblem(state);
        if (problem.isEmpty())
            problem = soundPathProblem(path);
        if (!problem.isEmpty()) {
            m_messages.showMessage(namedSoundMessage({soundMomentName(moment)}, problem));
            Q_EMIT changed();
            return false;
        }
    }
    return change([&] { m_settings.writeMomentSound(moment, path); }, [&] {
        MomentSounds sounds = m_mainWindow.momentSounds();
        sounds.setFile(moment, path);
        m_mainWindow.setMomentSounds(sounds);
    });
}

void DesktopPreferences::playMomentSound(RingBox moment)
{
    m_mainWindow.playMomentSound(moment);
}

bool DesktopPreferences::setListOpacity(int percent)
{
    // Bounded before both steps, so that the store and the window get the same figure: 150 becomes
    // 100 in both.
    percent = qBound(DesktopSettingsStore::MinimumOpacity, percent, 100);
    return change([&] { m_settings.writeListOpacity(percent); }, [&] {
        m_listOpacity = percent;
        if (m_list)
            m_list->setOpacityPercent(percent);
    });
}

void DesktopPreferences::showList(bool on)
{
    if (!on) {
        if (m_list)
            m_list->hide();
        return;
    }
    if (!m_list) {
        // Made when first shown: with the list off, a start-up makes none of it.
        m_list = new SpawnListWindow(m_model, m_settings, m_mainWindow, m_messages);
        connect(m_list, &SpawnListWindow::closedByUser, this, [this] {
            if (!setListOnTop(false))
                m_list->show();  // still on in the store: keep it
        });
    }
    // Done before show(): changing the click-through flag of a visible window would hide it and
    // show it again.
    m_list->setClickThrough(m_clickThrough);
    m_list->setOpacityPercent(m_listOpacity);
    m_list->show();
}
