#pragma once

#include <QDialog>
#include <QTime>

#include <optional>

class QTimeEdit;

// "Čas zabití": the time of day of a kill of one boss entered afterwards,
// "HH:mm" or, for a fixed-respawn tile, "HH:mm:ss". The boss's name (the
// tile's caption) is in the title and above the time, as plain text.
class KillTimeDialog : public QDialog
{
    Q_OBJECT

public:
    KillTimeDialog(QWidget *parent, const QString &boss, QTime preset, bool withSeconds);

    QTime time() const;

    // Shows the dialog modally; the chosen time, or nothing on "Zrušit".
    static std::optional<QTime> ask(QWidget *parent, const QString &boss, QTime preset, bool withSeconds);

private:
    QTimeEdit *m_time;
};
