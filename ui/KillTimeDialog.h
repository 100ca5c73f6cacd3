#pragma once

#include <QDialog>
#include <QTime>

#include <optional>

class QTimeEdit;

// "Čas zabití": the time of day of a kill entered afterwards, "HH:mm" or,
// for a fixed-respawn tile, "HH:mm:ss".
class KillTimeDialog : public QDialog
{
    Q_OBJECT

public:
    KillTimeDialog(QWidget *parent, QTime preset, bool withSeconds);

    QTime time() const;

    // Shows the dialog modally; the chosen time, or nothing on "Zrušit".
    static std::optional<QTime> ask(QWidget *parent, QTime preset, bool withSeconds);

private:
    QTimeEdit *m_time;
};
