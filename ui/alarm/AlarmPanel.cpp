#include "ui/TForm1.h"

#include "media/sound/SoundOutput.h"
#include "store/SettingsStore.h"
#include "ui/alarm/OpenDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

AlarmFlags TForm1::checkedAlarmFlags() const
{
    AlarmFlags flags;
    flags.alarmOn = budikbox->isChecked();
    flags.customSound = vlastnibox->isChecked();
    flags.ringAtMinimum = minbox->isChecked();
    flags.ringAtAverage = prubox->isChecked();
    flags.ringAtMaximum = maxbox->isChecked();
    return flags;
}

void TForm1::budikboxClick(QObject *)
{
    const bool on = budikbox->isChecked();
    if (!on) {
        // Switching off deletes the stored alarm settings first; if that is
        // refused, the box is checked again and the panel stays as it was.
        try {
            DeleteAlarmSettings();
        } catch (const StoreError &) {
            const QSignalBlocker blocker(budikbox);
            budikbox->setChecked(true);
            m_model.setAlarmFlags(checkedAlarmFlags());
            throw;
        }
    }
    for (QWidget *control : std::initializer_list<QWidget *>{vlastnibox, prehrat, caszvoneni, minbox, prubox,
                                                             maxbox, uloz_budik})
        control->setEnabled(on);
    cesta->setEnabled(on && vlastnibox->isChecked());
}

void TForm1::vlastniboxClick(QObject *)
{
    cesta->setEnabled(vlastnibox->isChecked());
}

void TForm1::cestaClick(QObject *)
{
    // The output gets ready while the user looks for the file.
    m_services.sound.warmUp();
    // On Cancel the dialog keeps its file name, so the path stays as it was.
    OpenDialog1->Execute();
    // Decoded in the background now, so a ring only plays.
    prepareAlarmFiles();
}

void TForm1::uloz_budikClick(QObject *)
{
    const AlarmFlags flags = checkedAlarmFlags();
    const QString file = flags.customSound && isExistingFile(OpenDialog1->FileName) ? OpenDialog1->FileName
                                                                                    : QString();
    m_store.writeAlarm(flags, file);
}

void TForm1::LoadAlarmSettings(const StoredSettings &stored)
{
    if (!stored.alarmFlags)
        return;

    for (QWidget *control : std::initializer_list<QWidget *>{vlastnibox, prehrat, caszvoneni, minbox, prubox})
        control->setEnabled(true);
    prubox->setChecked(false);
    maxbox->setEnabled(true);
    uloz_budik->setEnabled(true);

    // Checking "Budík" and "Vlastní zvuk" runs their handlers, which enable
    // the same controls again.
    const AlarmFlags flags = decodeAlarmFlags(*stored.alarmFlags);
    if (flags.alarmOn)
        budikbox->setChecked(true);
    if (flags.customSound) {
        vlastnibox->setChecked(true);
        cesta->setEnabled(true);
    }
    if (flags.ringAtMinimum)
        minbox->setChecked(true);
    if (flags.ringAtAverage)
        prubox->setChecked(true);
    if (flags.ringAtMaximum)
        maxbox->setChecked(true);

    // The stored path is used only once it names an existing file, and only
    // ever played.
    if (vlastnibox->isChecked() && stored.alarmFile && isExistingFile(*stored.alarmFile)) {
        OpenDialog1->FileName = *stored.alarmFile;
        prepareAlarmFiles();
    }
}

AlarmPanelState TForm1::shownAlarmPanel() const
{
    return {checkedAlarmFlags(), vlastnibox->isEnabled(), OpenDialog1->FileName};
}

void TForm1::showAlarmPanel(const AlarmPanelState &state)
{
    {
        // Not the player's clicks: unchecking "Budík" here deletes nothing.
        const QSignalBlocker blockers[] = {QSignalBlocker(budikbox), QSignalBlocker(vlastnibox),
                                           QSignalBlocker(minbox), QSignalBlocker(prubox), QSignalBlocker(maxbox)};
        budikbox->setChecked(state.checked.alarmOn);
        vlastnibox->setChecked(state.checked.customSound);
        minbox->setChecked(state.checked.ringAtMinimum);
        prubox->setChecked(state.checked.ringAtAverage);
        maxbox->setChecked(state.checked.ringAtMaximum);
    }
    for (QWidget *control : std::initializer_list<QWidget *>{vlastnibox, prehrat, caszvoneni, minbox, prubox,
                                                             maxbox, uloz_budik})
        control->setEnabled(state.enabled);
    cesta->setEnabled(state.enabled && state.checked.customSound);
    OpenDialog1->FileName = state.file;
    m_model.setAlarmFlags(checkedAlarmFlags());
    prepareAlarmFiles();
}

void TForm1::DeleteAlarmSettings()
{
    m_store.deleteAlarm();
}
