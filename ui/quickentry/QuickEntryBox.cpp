/*
 * Turns one typed line into a recorded kill. Each text change runs refresh(), which parses the
 * line, lists the matching slots with their stage and shows a parse error if there is one; Enter
 * runs enter(), which parses the same text again and passes the first match to the record
 * callback. Both read the slot names from the model at that moment, so the box holds no copy that
 * could go stale. One single-shot timer closes the box: open() and key presses in the line restart
 * it with the long interval, a recorded kill with the short one.
 */
#include "ui/quickentry/QuickEntryBox.h"

#include "core/Clock.h"
#include "core/Countdown.h"
#include "core/QuickEntry.h"
#include "core/SlotModel.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Left to detect the format itself, QLabel would render a name such as "<b>x</b>" as markup.
QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // boss names come from the store
    return label;
}

// `moment` is in seconds and is shown in local time without its date, so a kill at 23:50 yesterday
// reads "23:50".
QString timeOfDay(qint64 moment)
{
    return QDateTime::fromSecsSinceEpoch(moment).toString(QStringLiteral("HH:mm"));
}

} // namespace

// The model and the clock are kept by reference and must outlive the box.
QuickEntryBox::QuickEntryBox(const SlotModel &model, const Clock &clock, Record record, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_model(model),
      m_clock(clock), m_record(std::move(record)), m_line(new QLineEdit(this)), m_matches(plainLabel(this)),
      m_status(plainLabel(this)), m_idle(new QTimer(this))
{
    setObjectName(QStringLiteral("quickEntry"));
    setWindowTitle(QStringLiteral("Rychlý zápis"));
    auto *title = new QLabel(QStringLiteral("Rychlý zápis"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_line->setObjectName(QStringLiteral("quickEntryLine"));
    m_line->setMaxLength(QuickEntryMaxLength);
    m_line->setPlaceholderText(QStringLiteral("boss [21:30 | -7 | před 7]"));
    m_line->installEventFilter(this);
    m_matches->setObjectName(QStringLiteral("quickEntryMatches"));
    m_status->setObjectName(QStringLiteral("quickEntryStatus"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    for (QWidget *part : std::initializer_list<QWidget *>{title, m_line, m_matches, m_status})
        layout->addWidget(part);
    setFixedWidth(320);
    // A frameless box still needs an edge to be told from what lies below.
    setStyleSheet(QStringLiteral("QuickEntryBox { border: 1px solid palette(dark); }"));
    // A plain QWidget subclass paints no style sheet border without this attribute.
    setAttribute(Qt::WA_StyledBackground);

    m_idle->setSingleShot(true);
    m_idle->setInterval(IdleMilliseconds);
    // The constructor sets no delete-on-close, so closing only hides the box and open() can show
    // it again.
    connect(m_idle, &QTimer::timeout, this, &QWidget::close);
    connect(m_line, &QLineEdit::textChanged, this, &QuickEntryBox::refresh);
}

void QuickEntryBox::open()
{
    m_line->clear();
    m_status->clear();
    // Clearing a line that is already empty emits no textChanged, so the list is rebuilt here;
    // otherwise it would show the stages of the last opening.
    refresh();
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centred across and a quarter of the way down: on a free area of 1920 x 1080 at 0,0 the
        // 320 px box goes to x = 959 - 160 = 799, y = 270.
        move(area.center().x() - width() / 2, area.top() + area.height() / 4);
    }
    show();
    raise();
    activateWindow();
    // The window handle exists only once the native window does, hence after show().
    if (QWindow *window = windowHandle())
        window->requestActivate();
    m_line->setFocus(Qt::ActiveWindowFocusReason);
    // start() with an argument also replaces the interval, so the long one is passed again after a
    // kill has left the short one.
    m_idle->start(IdleMilliseconds);
    Q_EMIT opened();
}

bool QuickEntryBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_line && event->type() == QEvent::KeyPress) {
        // Restarted before the key is handled: a successful enter() then sets its shorter time
        // over this one.
        m_idle->start(IdleMilliseconds);
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            close();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            enter();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// An edit in progress outranks any countdown. `slot` must be a valid index of the model, as it is
// used unchecked.
QString QuickEntryBox::stageText(int slot) const
{
    if (m_model.isEditing(slot))
        return QStringLiteral("upravuje se");
    const SlotCountdown &countdown = m_model.countdowns()[slot];
    if (!countdown.running)
        return QStringLiteral("nezabit");
    switch (countdown.stage) {
    case Stage::Counting:
        return m_model.look(slot).killLabel;
    case Stage::MinimumReached:
        return QStringLiteral("minimální doba");
    case Stage::AverageReached:
        return QStringLiteral("průměrná doba");
    case Stage::Elapsed:
        break;
    }
    return QStringLiteral("maximální doba");
}

void QuickEntryBox::refresh()
{
    const QuickEntryLine parsed = parseQuickEntry(m_line->text(), m_clock.now());
    QStringList names;
    // Names are gathered in slot order, so an index returned by quickMatches() is both a position
    // in `names` and a slot number.
    for (int slot = 0; slot < m_model.count(); ++slot)
        names << m_model.settings(slot).name;
    QStringList rows;
    for (const int slot : quickMatches(names, parsed.words, ShownMatches))
        rows << names[slot] + QStringLiteral(" – ") + stageText(slot);
    m_matches->setText(rows.join(QLatin1Char('\n')));
    m_matches->setVisible(!rows.isEmpty());
    m_status->setText(parsed.error);  // a line typed anew is judged anew
    adjustSize();
}

void QuickEntryBox::enter()
{
    // Read once, so a relative time and the default moment are measured from the same instant.
    const qint64 now = m_clock.now();
    const QuickEntryLine parsed = parseQuickEntry(m_line->text(), now);
    if (!parsed.error.isEmpty()) {
        m_status->setText(parsed.error);
        return;
    }
    QStringList names;
    for (int slot = 0; slot < m_model.count(); ++slot)
        names << m_model.settings(slot).name;
    const QList<int> found = quickMatches(names, parsed.words, 1);
    if (found.isEmpty()) {
        m_status->setText(parsed.words.isEmpty() ? QStringLiteral("Napište začátek jména bosse.")
                                                 : QStringLiteral("Žádný boss tomu neodpovídá."));
        return;
    }
    const int slot = found.first();
    // The first match is final: when it is being edited the kill is refused, not passed to the
    // next match.
    if (m_model.isEditing(slot)) {
        m_status->setText(names[slot] + QStringLiteral(" se právě upravuje: zabití nejde zapsat."));
        return;
    }
    // A line without a time means now and is recorded as not afterwards; "boss 21:30" passes that
    // time with afterwards true.
    const qint64 moment = parsed.moment.value_or(now);
    if (!m_record(slot, moment, parsed.moment.has_value())) {
        m_status->setText(QStringLiteral("Zabití se nepodařilo zapsat."));
        return;
    }
    // Must come before the confirmation: clearing emits textChanged, and the refresh() it runs
    // overwrites the status. After a refusal the text stays, so Enter can try again.
    m_line->clear();
    m_status->setText(names[slot] + QStringLiteral(" zabit ") + timeOfDay(moment));
    adjustSize();
    m_idle->start(ConfirmMilliseconds);
}
