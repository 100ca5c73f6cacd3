/*
 * Draws tile captions and labels from cached text layouts, either in a widget's own paint event or
 * on a painter handed over by the parent TilePanel. Both ways end in paintFace() or paintText(),
 * which expect a painter in the parent's coordinates. Size, position and painting share one
 * layout, redone when the text or font (for a caption also the width) differs from the cached one.
 * On a panel, setLabelText() reports label changes through childChanged().
 */
#include "ui/TileTexts.h"

#include "ui/TilePanel.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <QTextDocument>
#include <QtMath>

namespace {

// Pixels by which a caption's glyphs may overhang its laid-out box.
constexpr int CaptionOverhang = 4;

// True when `widget` is painted by its parent panel.
bool paintedByPanel(const QWidget *widget)
{
    return qobject_cast<const TilePanel *>(widget->parentWidget()) != nullptr;
}

} // namespace

QString plainToolTip(const QString &text)
{
    // The conversion escapes markup characters, so a < in the text shows as typed.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

void setLabelText(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return;
    // Taken before the text changes: when a label shrinks, the strip it gives up must be repainted
    // too.
    const QRect before = label->geometry();
    label->setText(text);
    // Resizing, even to the same size, makes Qt work out again which parts
    // of the whole window are covered by opaque widgets; a countdown's
    // width seldom changes. A fixed size also keeps the label from asking its
    // panel for a layout at every change of text, so the panel is told here.
    const QSize size = label->sizeHint();
    if (label->size() != size)
        label->setFixedSize(size);
    // A hidden label needs no repaint now; its Show event reaches the panel's event filter, which
    // repaints it then.
    if (auto *panel = qobject_cast<TilePanel *>(label->parentWidget()); panel && !label->isHidden())
        panel->childChanged(before | label->geometry());
}

TileButton::TileButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setUpdatesEnabled(!paintedByPanel(this));
}

void TileButton::setHint(const QString &hint)
{
    // Null and empty strings compare equal; the null test lets a first empty hint through to set
    // the tooltip and description.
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
    // For the edge that paintFace() draws under the mouse. On a panel, update() does nothing as
    // updates are off, and the panel's event filter repaints instead.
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
    // paintFace() moves the painter by pos(); this shift cancels that out in the button's own
    // paint event.
    painter.translate(-pos());
    paintFace(painter, event->rect());
}

void TileButton::paintFace(QPainter &painter, const QRect &visible)
{
    // The panel paints its other children with the same painter, so the shift, clip, pen and font
    // must not outlast this call.
    painter.save();
    // Set before the translation, because geometry() is in the parent's coordinates.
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
    // Must come before setFont() and drawStaticText(): it brings m_captionFont and m_caption up to
    // date.
    const QRect caption = captionRect();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(m_captionFont);
    // Glyphs may reach a few pixels past the caption's box.
    if (visible.isNull()
        || caption.adjusted(-CaptionOverhang, -CaptionOverhang, CaptionOverhang, CaptionOverhang).intersects(visible))
        painter.drawStaticText(caption.topLeft(), m_caption);
    painter.restore();
}

QRect TileButton::captionRect()
{
    const QPoint shift = isDown() ? QPoint(1, 1) : QPoint();
    const QRect area = rect().adjusted(2, 2, -2, -2).translated(shift);
    // The pressed shift is not part of the test because it keeps the width: a button 100 wide has
    // an area of 96 either way, so a press lays out nothing anew.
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
    // Centres the caption: in a button 60 high the area is 56, and a caption of 30 starts at 2 +
    // 13 = 15. One taller than the area sticks out evenly above and below, and paintFace() clips
    // it to the button.
    const int top = area.top() + qRound((area.height() - m_caption.size().height()) / 2);
    return QRect(QPoint(area.left(), top), QSize(area.width(), qCeil(m_caption.size().height())));
}

QRect TileButton::inkRect()
{
    // The same condition as for the edge in paintFace(); keep the two in step, since the panel
    // sizes its text picture by this rectangle and would cut off what lies outside.
    if (isDown() || underMouse())
        return geometry();
    const QRect caption = captionRect().adjusted(-CaptionOverhang, -CaptionOverhang, CaptionOverhang, CaptionOverhang);
    return caption.intersected(rect()).translated(pos());
}

TileLabel::TileLabel(QWidget *parent) : QLabel(parent)
{
    setUpdatesEnabled(!paintedByPanel(this));
}

const QStaticText &TileLabel::layout() const
{
    // m_laidOut covers the first call, when an empty text and a default font would match the
    // untouched cache.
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
    // Rounded up because paintText() clips to the label: a text 41.3 wide needs 42 pixels. The
    // font's height is the least, whatever the text.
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
    const QStaticText &text = layout();
    // This clip replaces the previous one and stays on the painter, like the font and pen; each
    // label or button painted next sets its own.
    painter.setClipRect(geometry());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawStaticText(QPointF(x(), y() + qRound((height() - text.size().height()) / 2)), text);
}
