#include "ui/TileWidgets.h"

#include "ui/VclColor.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOption>

namespace {

void drawBevel(QPainter &painter, QRect &rect, TilePanel::Bevel bevel, int width, const QPalette &palette)
{
    if (bevel == TilePanel::Bevel::None)
        return;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor &topLeft = bevel == TilePanel::Bevel::Raised ? light : dark;
    const QColor &bottomRight = bevel == TilePanel::Bevel::Raised ? dark : light;
    for (int i = 0; i < width; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(rect.topLeft(), rect.topRight() - QPoint(1, 0));
        painter.drawLine(rect.topLeft(), rect.bottomLeft() - QPoint(0, 1));
        painter.setPen(bottomRight);
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        rect.adjust(1, 1, -1, -1);
    }
}

} // namespace

void setLabelText(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    label->resize(label->sizeHint());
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

void TilePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QRect rect = this->rect();
    painter.fillRect(rect, toQColor(m_colour));
    drawBevel(painter, rect, m_bevelOuter, m_bevelWidth, palette());
    drawBevel(painter, rect, m_bevelInner, m_bevelWidth, palette());
}

TileButton::TileButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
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

void TileButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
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
    painter.setPen(palette().color(QPalette::WindowText));
    const QPoint shift = isDown() ? QPoint(1, 1) : QPoint();
    painter.drawText(rect().adjusted(2, 2, -2, -2).translated(shift),
                     Qt::AlignCenter | Qt::TextWordWrap, text());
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
    return qBound(minimum(), typed, maximum());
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

void RespawnSpinBox::fixup(QString &input) const
{
    bool isNumber = false;
    input.trimmed().toInt(&isNumber);
    if (!isNumber)
        input = textFromValue(MinValue);
}

PopupMenu::PopupMenu(QWidget *parent) : QMenu(parent) {}

void PopupMenu::popupFor(TileButton *button, const QPoint &globalPos)
{
    m_popupComponent = button;
    popup(globalPos);
}
