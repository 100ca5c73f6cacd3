#include "ui/TForm1.h"

#include "ui/alarm/OpenDialog.h"
#include "media/sound/SoundOutput.h"
#include "ui/MessageSink.h"
#include "ui/TileWidgets.h"

#include <QCheckBox>
#include <QTimer>

namespace {

const QString MissingSoundMessage = QStringLiteral("Vybraný zvukový soubor neexistuje!");

} // namespace

void TForm1::ringMoment(int, RingBox moment)
{
    if (!m_model.ringWanted(moment))
        return;
    RingAlarm();
}

void TForm1::RingAlarm()
{
    if (!budikbox->isChecked() || m_model.alarmLatch())
        return;
    const bool missingFile = vlastnibox->isChecked() && !isExistingFile(OpenDialog1->FileName);
    if (vlastnibox->isChecked() && !missingFile)
        m_services.sound.playFile(customSoundPath);
    else
        m_services.sound.playBuiltIn();
    // At most one ring per two seconds: the latch holds until `delay` fires.
    m_model.setAlarmLatch(true);
    delay->start();
    // Last, after the sound started: the box is modal and the timers go on
    // inside it.
    if (missingFile)
        m_services.messages.showMessage(MissingSoundMessage);
}

void TForm1::delayTimer(QObject *)
{
    delay->stop();
    m_model.setAlarmLatch(false);
}

void TForm1::prehratClick(QObject *)
{
    // The test play ignores the alarm switch and the latch and changes neither.
    if (!vlastnibox->isChecked())
        m_services.sound.playBuiltIn();
    else if (isExistingFile(OpenDialog1->FileName))
        m_services.sound.playFile(customSoundPath);
    else
        m_services.messages.showMessage(MissingSoundMessage);
}
