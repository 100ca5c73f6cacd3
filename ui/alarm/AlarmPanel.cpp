#include "ui/TForm1.h"

#include "core/AlarmFlags.h"
#include "ui/alarm/OpenDialog.h"
#include "store/Registry.h"
#include "store/StoreLayout.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace StoreLayout;

void TForm1::budikboxClick(QObject *)
{
    const bool on = budikbox->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *>{vlastnibox, prehrat, caszvoneni, minbox, prubox,
                                                             maxbox, uloz_budik})
        control->setEnabled(on);
    if (on) {
        if (vlastnibox->isChecked())
            cesta->setEnabled(true);
    } else {
        cesta->setEnabled(false);
        DeleteAlarmSettings();
    }
}

void TForm1::vlastniboxClick(QObject *)
{
    cesta->setEnabled(vlastnibox->isChecked());
}

void TForm1::cestaClick(QObject *)
{
    // On Cancel the dialog keeps its file name, so the path stays as it was.
    OpenDialog1->Execute();
    customSoundPath = OpenDialog1->FileName;
}

void TForm1::uloz_budikClick(QObject *)
{
    AlarmFlags flags;
    flags.alarmOn = budikbox->isChecked();
    flags.customSound = vlastnibox->isChecked();
    flags.ringAtMinimum = minbox->isChecked();
    flags.ringAtAverage = prubox->isChecked();
    flags.ringAtMaximum = maxbox->isChecked();

    Registry registry(m_services.store);
    if (!openForWrite(registry, AlarmKey))
        return;
    registry.WriteString(AlarmFlagsValue, encodeAlarmFlags(flags));
    if (flags.customSound && isExistingFile(OpenDialog1->FileName))
        registry.WriteString(AlarmFileValue, OpenDialog1->FileName);
}

void TForm1::LoadAlarmSettings()
{
    Registry registry(m_services.store);
    QString stored;
    if (!openValue(registry, AlarmKey, AlarmFlagsValue)
        || !readStored([&] { stored = registry.ReadString(AlarmFlagsValue); }))
        return;

    for (QWidget *control : std::initializer_list<QWidget *>{vlastnibox, prehrat, caszvoneni, minbox, prubox})
        control->setEnabled(true);
    prubox->setChecked(false);
    maxbox->setEnabled(true);
    uloz_budik->setEnabled(true);

    // Checking "Budík" and "Vlastní zvuk" runs their handlers, which enable
    // the same controls again.
    const AlarmFlags flags = decodeAlarmFlags(stored);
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
    QString path;
    if (vlastnibox->isChecked() && registry.ValueExists(AlarmFileValue)
        && readStored([&] { path = registry.ReadString(AlarmFileValue); }) && isExistingFile(path)) {
        OpenDialog1->FileName = path;
        customSoundPath = path;
    }
}

void TForm1::DeleteAlarmSettings()
{
    Registry registry(m_services.store);
    if (registry.KeyExists(AlarmKey))
        registry.DeleteKey(AlarmKey);
}
