#pragma once

#include <QWidget>

#include <functional>

class Clock;
class QLabel;
class QLineEdit;
class QTimer;
class SlotModel;

// "Rychlý zápis": a small frameless box above all windows where a kill is
// typed instead of clicked: the start of the boss's name and, optionally,
// when ("21:30", "-7", "před 7"; core/QuickEntry.h). It lists the first
// matches with their stage as the player types; Enter records a kill of the
// first one, Escape closes the box, and so do 10 s without a key.
class QuickEntryBox : public QWidget
{
    Q_OBJECT

public:
    // Records a kill of `slot` at `moment` (afterwards: entered later, as
    // "Zabit v…"); false when it was refused (and said).
    using Record = std::function<bool(int slot, qint64 moment, bool afterwards)>;

    static constexpr int IdleMilliseconds = 10000;
    static constexpr int ShownMatches = 5;
    // How long the box stays after a kill, to be read.
    static constexpr int ConfirmMilliseconds = 1500;

    QuickEntryBox(const SlotModel &model, const Clock &clock, Record record, QWidget *parent = nullptr);

    // Shows the box empty, above the others, and takes the keyboard focus.
    void open();

    QLineEdit *line() const { return m_line; }
    QLabel *matches() const { return m_matches; }
    QLabel *status() const { return m_status; }
    QTimer *idleTimer() const { return m_idle; }

Q_SIGNALS:
    // The box is shown and asked for the focus: the window system may need
    // more to hand it over (X11 window managers that refuse focus stealing).
    void opened();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void enter();
    // The stage of `slot` as the list shows it.
    QString stageText(int slot) const;

    const SlotModel &m_model;
    const Clock &m_clock;
    Record m_record;
    QLineEdit *m_line;
    QLabel *m_matches;
    QLabel *m_status;
    QTimer *m_idle;
};
