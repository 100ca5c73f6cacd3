#include "ui/TForm1.h"

#include "core/AlarmSound.h"
#include "media/sound/SoundFile.h"
#include "media/sound/SoundOutput.h"
#include "ui/MessageSink.h"
#include "ui/alarm/OpenDialog.h"

#include <QPointer>
#include <QTimer>

void TForm1::ringMoment(int, RingBox moment)
{
    if (m_model.ringWanted(moment))
        RingAlarm();
}

void TForm1::playAlarmSound(AlarmSoundChoice::Sound sound)
{
    switch (sound) {
    case AlarmSoundChoice::Sound::Nothing: break;
    case AlarmSoundChoice::Sound::BuiltIn: m_services.sound.playBuiltIn(); break;
    case AlarmSoundChoice::Sound::File:
        // Why the file gave way to the built-in alarm comes back later from
        // the decoder's thread: said once per version of the file, and only
        // while that file is still the chosen one.
        m_services.sound.setProblemReport(
            [window = QPointer<TForm1>(this)](const QString &path, SoundFileState state, const QString &reason) {
                if (!window || path != window->OpenDialog1->FileName)
                    return;
                window->m_services.messages.showMessage(state == SoundFileState::Readable
                                                            ? unplayableSoundMessage(reason)
                                                            : soundFileProblem(state));
            });
        m_services.sound.playFile(OpenDialog1->FileName);
        break;
    }
}

void TForm1::RingAlarm()
{
    const AlarmFlags &flags = m_model.alarmFlags();
    if (!flags.alarmOn || m_model.alarmLatch())
        return;
    const AlarmSoundChoice choice = chooseRingSound(flags.customSound, soundFileState(OpenDialog1->FileName));
    playAlarmSound(choice.sound);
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
}

void TForm1::prehratClick(QObject *)
{
    // The test play ignores the alarm switch and the latch and changes neither.
    const AlarmSoundChoice choice =
        chooseTestSound(m_model.alarmFlags().customSound, soundFileState(OpenDialog1->FileName));
    playAlarmSound(choice.sound);
    if (!choice.message.isEmpty())
        m_services.messages.showMessage(choice.message);
}
