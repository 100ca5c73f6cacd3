#include "ui/TileWidgets.h"

#include "ui/VclColor.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOption>
#include <QTextDocument>
#include <QtMath>

namespace {

// Pixels by which a caption's glyphs may overhang its laid-out box.
constexpr int CaptionOverhang = 4;

void drawBevel(QPainter &painter, QRect &rect, TilePanel::Bevel bevel, int width, const QPalette &palette)
{
    if (bevel == TilePanel::Bevel::None)
        return;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor &topLeft = bevel == TilePanel::Bevel::Raised ? light : dark;
    const QColor &bottomRight = bevel == TilePanel::Bevel::Raised ? dark : light;
    // One-pixel rectangles: filling is much cheaper than stroking lines.
    for (int i = 0; i < width; ++i) {
        painter.fillRect(rect.left(), rect.top(), rect.width() - 1, 1, topLeft);
        painter.fillRect(rect.left(), rect.top(), 1, rect.height() - 1, topLeft);
        painter.fillRect(rect.left(), rect.bottom(), rect.width(), 1, bottomRight);
        painter.fillRect(rect.right(), rect.top(), 1, rect.height(), bottomRight);
        rect.adjust(1, 1, -1, -1);
    }
}

} // namespace

QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

void setLabelText(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    // Resizing, even to the same size, makes Qt work out again which parts
    // of the whole window are covered by opaque widgets; a countdown's
    // width seldom changes.
    const QSize size = label->sizeHint();
    if (label->size() != size)
        label->resize(size);
}

TilePanel::TilePanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TilePanel::setColour(TColor colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void TilePanel::setBevelInner(Bevel bevel)
{
    if (bevel == m_bevelInner)
        return;
    m_bevelInner = bevel;
    update();
}

void TilePanel::setBevelOuter(Bevel bevel)
{
    m_bevelOuter = bevel;
    update();
}

void TilePanel::setBevelWidth(int width)
{
    m_bevelWidth = width;
    update();
}

void TilePanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintTile(painter, m_shortcuts ? event->rect() : QRect());
}

void TilePanel::paintTile(QPainter &painter, const QRect &area)
{
    QRect rect = this->rect();
    painter.fillRect(rect, toQColor(m_colour));
    drawBevel(painter, rect, m_bevelOuter, m_bevelWidth, palette());
    drawBevel(painter, rect, m_bevelInner, m_bevelWidth, palette());
    // Bottom to top, as Qt would paint them; a part outside `area` would be
    // clipped away whole (a countdown repaints one label a second).
    for (QObject *child : children()) {
        if (!child->isWidgetType() || static_cast<QWidget *>(child)->isHidden()
            || (!area.isNull() && !static_cast<QWidget *>(child)->geometry().intersects(area)))
            continue;
        if (auto *label = qobject_cast<TileLabel *>(child))
            label->paintText(painter);
        else if (auto *button = qobject_cast<TileButton *>(child))
            button->paintFace(painter, area.translated(-button->pos()));
    }
}

namespace {

// True when `widget` is painted by its parent panel.
bool paintedByPanel(const QWidget *widget)
{
    return qobject_cast<const TilePanel *>(widget->parentWidget()) != nullptr;
}

} // namespace

TileButton::TileButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TileButton::setHint(const QString &hint)
{
    if (hint == m_hint && !m_hint.isNull())
        return;
    m_hint = hint;
    setToolTip(plainToolTip(hint));
    updateDescription();
}

void TileButton::setStateText(const QString &state)
{
    if (state == m_state)
        return;
    m_state = state;
    updateDescription();
}

void TileButton::updateDescription()
{
    setAccessibleDescription(m_state.isEmpty() ? m_hint : m_hint + QStringLiteral(". ") + m_state);
}

bool TileButton::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

void TileButton::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT popupRequested(this, event->globalPos());
}

void TileButton::paintEvent(QPaintEvent *event)
{
    if (paintedByPanel(this))
        return;
    QPainter painter(this);
    painter.translate(-pos());
    paintFace(painter, event->rect());
}

void TileButton::paintFace(QPainter &painter, const QRect &visible)
{
    painter.save();
    painter.setClipRect(geometry());
    painter.translate(pos());
    if (isDown() || underMouse()) {
        // The thin edge of a flat button: raised under the mouse, sunken while
        // pressed.
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        const QRect edge = rect().adjusted(0, 0, -1, -1);
        painter.setPen(isDown() ? dark : light);
        painter.drawLine(edge.topLeft(), edge.topRight());
        painter.drawLine(edge.topLeft(), edge.bottomLeft());
        painter.setPen(isDown() ? light : dark);
        painter.drawLine(edge.bottomLeft(), edge.bottomRight());
        painter.drawLine(edge.topRight(), edge.bottomRight());
    }
    const QPoint shift = isDown() ? QPoint(1, 1) : QPoint();
    const QRect area = rect().adjusted(2, 2, -2, -2).translated(shift);
    if (m_captionText != text() || m_captionFont != font() || m_captionWidth != area.width()) {
        m_captionText = text();
        m_captionFont = font();
        m_captionWidth = area.width();
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WordWrap);
        m_caption = QStaticText(m_captionText);
        m_caption.setTextFormat(Qt::PlainText);
        m_caption.setTextOption(option);
        m_caption.setTextWidth(area.width());
        m_caption.prepare(QTransform(), m_captionFont);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(m_captionFont);
    const qreal top = area.top() + qRound((area.height() - m_caption.size().height()) / 2);
    // Glyphs may reach a few pixels past the caption's box.
    const QRect caption = QRectF(QPointF(area.left(), top), m_caption.size()).toAlignedRect();
    if (visible.isNull()
        || caption.adjusted(-CaptionOverhang, -CaptionOverhang, CaptionOverhang, CaptionOverhang).intersects(visible))
        painter.drawStaticText(QPointF(area.left(), top), m_caption);
    painter.restore();
}

const QStaticText &TileLabel::layout() const
{
    if (!m_laidOut || m_layoutText != text() || m_layoutFont != font()) {
        m_layoutText = text();
        m_layoutFont = font();
        m_layout = QStaticText(m_layoutText);
        m_layout.setTextFormat(Qt::PlainText);
        m_layout.prepare(QTransform(), m_layoutFont);
        m_laidOut = true;
    }
    return m_layout;
}

QSize TileLabel::sizeHint() const
{
    const QSizeF size = layout().size();
    return QSize(qCeil(size.width()), qMax(qCeil(size.height()), fontMetrics().height()));
}

void TileLabel::paintEvent(QPaintEvent *)
{
    if (paintedByPanel(this))
        return;
    QPainter painter(this);
    painter.translate(-pos());
    paintText(painter);
}

void TileLabel::paintText(QPainter &painter) const
{
    painter.setClipRect(geometry());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QStaticText &text = layout();
    painter.drawStaticText(QPointF(x(), y() + qRound((height() - text.size().height()) / 2)), text);
}

RespawnSpinBox::RespawnSpinBox(int initialValue, QWidget *parent) : QSpinBox(parent)
{
    // The value comes before the limits: a default below the range (0 on a
    // free slot) stays visible until the first change.
    setRange(qMin(initialValue, MinValue), qMax(initialValue, MaxValue));
    setValue(initialValue);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    connect(this, &QSpinBox::valueChanged, this, &RespawnSpinBox::enforceRange);
}

void RespawnSpinBox::enforceRange()
{
    if (minimum() != MinValue || maximum() != MaxValue)
        setRange(MinValue, MaxValue);
}

int RespawnSpinBox::Value()
{
    bool isNumber = false;
    const int typed = cleanText().toInt(&isNumber);
    if (!isNumber) {
        SetValue(MinValue);
        lineEdit()->setText(textFromValue(MinValue));
        return MinValue;
    }
    // The value below the range shows only until the user types.
    const int lowest = lineEdit()->isModified() ? MinValue : minimum();
    return qBound(lowest, typed, MaxValue);
}

void RespawnSpinBox::SetValue(int value)
{
    enforceRange();
    setValue(qBound(MinValue, value, MaxValue));
}

void RespawnSpinBox::stepBy(int steps)
{
    SetValue(value() + steps);
    selectAll();
}

QValidator::State RespawnSpinBox::validate(QString &input, int &pos) const
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return QValidator::Intermediate;
    if (text.size() > 9 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return QSpinBox::validate(input, pos);
    const int typed = text.toInt();
    return typed >= MinValue && typed <= MaxValue ? QValidator::Acceptable : QValidator::Intermediate;
}

void RespawnSpinBox::fixup(QString &input) const
{
    bool isNumber = false;
    const int typed = input.trimmed().toInt(&isNumber);
    input = textFromValue(isNumber ? qBound(MinValue, typed, MaxValue) : MinValue);
}

PopupMenu::PopupMenu(QWidget *parent) : QMenu(parent) {}

void PopupMenu::popupFor(TileButton *button, const QPoint &globalPos)
{
    m_popupComponent = button;
    popup(globalPos);
}
