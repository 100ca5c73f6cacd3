#pragma once

#include "core/Countdown.h"

#include <QGroupBox>

#include <vector>

class DesktopPreferences;
class FileNameLabel;
class OpenDialog;
class QLabel;
class QPushButton;

// "Zvuky okamžiků" in "Nastavení": a row per ring moment with the name of
// its own WAV file (the whole path in the tooltip), "Vybrat…" (a file
// dialog), "Přehrát" (what that moment's ring plays, now) and "Výchozí"
// (the alarm's sound again). Changes go through the preferences.
class MomentSoundsSection : public QGroupBox
{
    Q_OBJECT

public:
    MomentSoundsSection(DesktopPreferences &preferences, QWidget *parent = nullptr);

    // The row of `moment`, one of SoundMoments.
    QLabel *fileLabel(RingBox moment) const;
    QPushButton *chooseButton(RingBox moment) const { return row(moment).choose; }
    QPushButton *playButton(RingBox moment) const { return row(moment).play; }
    QPushButton *defaultButton(RingBox moment) const { return row(moment).reset; }
    // The file dialog of "Vybrat…"; tests answer it through its chooser.
    OpenDialog &fileDialog() const { return *m_dialog; }

    // What a moment without a file of its own shows.
    static inline const QString AlarmSoundText = QStringLiteral("zvuk budíku");

private:
    struct Row
    {
        RingBox moment = RingBox::None;
        FileNameLabel *file = nullptr;
        QPushButton *choose = nullptr;
        QPushButton *play = nullptr;
        QPushButton *reset = nullptr;
    };

    const Row &row(RingBox moment) const;
    void choose(RingBox moment);
    void refresh();

    DesktopPreferences &m_preferences;
    OpenDialog *m_dialog;
    std::vector<Row> m_rows;
};
