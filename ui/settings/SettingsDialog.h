#pragma once

#include <QDialog>

class DesktopPreferences;
class MomentSoundsSection;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

// "Nastavení": the desktop settings in one place. A change takes effect at
// once (the store first); "Zavřít" closes. "Hlasová oznámení" stays
// disabled, with the reason below it (in Czech; the engine's own words only
// in parentheses), while no Czech voice is known to be there; each opening
// of the dialog finds that out again in the background, and the dialog
// grows to show the whole reason.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(DesktopPreferences &preferences, QWidget *parent = nullptr);

    QCheckBox *notificationsBox() const { return m_notifications; }
    QComboBox *warningChoice() const { return m_warning; }
    QCheckBox *speechBox() const { return m_speech; }
    QLabel *speechReason() const { return m_speechReason; }
    QCheckBox *listBox() const { return m_list; }
    QCheckBox *clickThroughBox() const { return m_clickThrough; }
    QSpinBox *opacityBox() const { return m_opacity; }
    QCheckBox *colourBlindBox() const { return m_colourBlind; }
    MomentSoundsSection *momentSounds() const { return m_momentSounds; }

Q_SIGNALS:
    // "Importovat…" and "Exportovat…": registry files of the store's layout.
    void importRequested();
    void exportRequested();
    // "Respawn serveru…": every tile's respawn time times a factor.
    void serverRespawnRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Shows the settings as they are.
    void refresh();
    // Makes the dialog tall enough for its wrapped texts.
    void fitContents();

    DesktopPreferences &m_preferences;
    QCheckBox *m_notifications;
    QComboBox *m_warning;
    QCheckBox *m_speech;
    QLabel *m_speechReason;
    QCheckBox *m_list;
    QCheckBox *m_clickThrough;
    QSpinBox *m_opacity;
    QCheckBox *m_colourBlind;
    MomentSoundsSection *m_momentSounds;
};
