#include "ui/TForm1.h"

#include "core/AlarmSound.h"
#include "media/sound/SoundFile.h"
#include "media/sound/SoundOutput.h"
#include "ui/MessageSink.h"
#include "ui/alarm/OpenDialog.h"

#include <QPointer>
#include <QTimer>

#include <optional>
#include <utility>

namespace {

// The state of `moment`'s own file, or nothing when it has none.
std::optional<SoundFileState> momentFileState(const MomentSounds &sounds, RingBox moment)
{
    const QString &file = sounds.file(moment);
    if (file.isEmpty())
        return std::nullopt;
    return soundFileState(file);
}

} // namespace

void TForm1::ringMoment(int, RingBox moment)
{
    if (m_model.ringWanted(moment))
        RingAlarm(moment);
}

void TForm1::setMomentSounds(const MomentSounds &sounds)
{
    m_momentSounds = sounds;
    prepareAlarmFiles();
}

void TForm1::prepareAlarmFiles()
{
    QStringList files;
    if (!OpenDialog1->FileName.isEmpty())
        files.append(OpenDialog1->FileName);
    for (const QString &file : m_momentSounds.files())
        if (!files.contains(file))
            files.append(file);
    m_services.sound.prepareFiles(files);
}

void TForm1::reportSoundProblem(const QString &path, SoundFileState state, const QString &reason)
{
    const bool own = !path.isEmpty() && path == OpenDialog1->FileName;
    const QList<RingBox> moments = m_momentSounds.momentsOf(path);
    if (!own && moments.isEmpty())
        return;  // a file no longer chosen
    const QString problem = state == SoundFileState::Readable ? unplayableSoundMessage(reason)
                                                              : soundFileProblem(state);
    if (moments.isEmpty()) {
        m_services.messages.showMessage(problem);
        return;
    }
    QStringList names;
    if (own)
        names.append(QStringLiteral("Vlastní zvuk"));
    for (RingBox moment : moments)
        names.append(soundMomentName(moment));
    m_services.messages.showMessage(namedSoundMessage(names, problem));
}

void TForm1::playAlarmSound(AlarmSoundChoice::Sound sound, RingBox moment)
{
    if (sound == AlarmSoundChoice::Sound::Nothing)
        return;
    if (sound == AlarmSoundChoice::Sound::BuiltIn) {
        m_services.sound.playBuiltIn();
        return;
    }
    // Why a file gave way to the built-in alarm comes back later from the
    // decoder's thread: said once per version of the file, and only while
    // that file is still in use.
    m_services.sound.setProblemReport(
        [window = QPointer<TForm1>(this)](const QString &path, SoundFileState state, const QString &reason) {
            if (window)
                window->reportSoundProblem(path, state, reason);
        });
    m_services.sound.playFile(sound == AlarmSoundChoice::Sound::MomentFile ? m_momentSounds.file(moment)
                                                                           : OpenDialog1->FileName);
}

void TForm1::RingAlarm(RingBox moment)
{
    const AlarmFlags &flags = m_model.alarmFlags();
    if (!flags.alarmOn)
        return;
    if (m_model.alarmLatch()) {
        // A warning set a minute ahead falls a second before the minimum,
        // which the tile reaches within its last minute: the warning must
        // not silence the moment it warns of.
        if (m_latchedByWarning && moment != RingBox::Ahead && !m_ringAfterWarning)
            m_ringAfterWarning = moment;
        return;
    }
    m_latchedByWarning = moment == RingBox::Ahead;
    const AlarmSoundChoice choice = chooseRingSound(moment, momentFileState(m_momentSounds, moment),
                                                    flags.customSound, soundFileState(OpenDialog1->FileName));
    playAlarmSound(choice.sound, moment);
    // At most one ring per two seconds: the latch holds until `delay` fires.
    m_model.setAlarmLatch(true);
    delay->start();
    // Last, once the sound has started and every other observer of the ring
    // (the desktop notification) has had it: the box is modal, and the
    // timers go on inside it.
    if (!choice.message.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, message = choice.message] { m_services.messages.showMessage(message); },
            Qt::QueuedConnection);
    }
}

void TForm1::delayTimer(QObject *)
{
    delay->stop();
    m_model.setAlarmLatch(false);
    m_latchedByWarning = false;
    if (const std::optional<RingBox> moment = std::exchange(m_ringAfterWarning, std::nullopt))
        RingAlarm(*moment);
}

void TForm1::playMomentSound(RingBox moment)
{
    const AlarmSoundChoice choice = chooseTestSound(moment, momentFileState(m_momentSounds, moment),
                                                    m_model.alarmFlags().customSound,
                                                    soundFileState(OpenDialog1->FileName));
    playAlarmSound(choice.sound, moment);
    if (!choice.message.isEmpty())
        m_services.messages.showMessage(choice.message);
}

void TForm1::prehratClick(QObject *)
{
    // The test play ignores the alarm switch and the latch and changes neither.
    playMomentSound(RingBox::None);
}
