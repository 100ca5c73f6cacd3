#include "ui/TileWidgets.h"

#include "ui/VclColor.h"

#include <algorithm>

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QResizeEvent>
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

// The format for a picture painted with `painter`. On an image of the
// screen's own format, the texts come out exactly as they would on the
// screen. A tile is opaque: where the screen keeps premultiplied alpha (Qt's
// X11 backing store does), the same pixels without alpha are copied row by
// row instead of blended pixel by pixel.
QImage::Format pictureFormat(QPainter &painter)
{
    const auto *screen = dynamic_cast<const QImage *>(painter.paintEngine()->paintDevice());
    if (!screen || screen->format() == QImage::Format_ARGB32_Premultiplied)
        return QImage::Format_RGB32;
    return screen->format();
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
    auto *panel = qobject_cast<TilePanel *>(label->parentWidget());
    auto *tileLabel = qobject_cast<TileLabel *>(label);
    const bool shown = panel && !label->isHidden();
    const QRect before = label->geometry();
    const LineLayout laidOut = shown && tileLabel ? tileLabel->layout() : LineLayout();
    label->setText(text);
    // Resizing, even to the same size, makes Qt work out again which parts
    // of the whole window are covered by opaque widgets; a countdown's
    // width seldom changes. A fixed size also keeps the label from asking its
    // panel for a layout at every change of text.
    const QSize size = label->sizeHint();
    if (label->size() != size)
        label->setFixedSize(size);
    if (!shown)
        return;
    // A countdown's second mostly changes one digit: only its glyphs are
    // painted again.
    std::optional<QRect> changed;
    if (tileLabel && label->geometry() == before)
        changed = tileLabel->changedSince(laidOut);
    panel->childChanged(changed.value_or(before | label->geometry()));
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
    refresh(rect());
}

void TilePanel::setBevelInner(Bevel bevel)
{
    if (bevel == m_bevelInner)
        return;
    m_bevelInner = bevel;
    refresh(rect());
}

void TilePanel::setBevelOuter(Bevel bevel)
{
    m_bevelOuter = bevel;
    refresh(rect());
}

void TilePanel::setBevelWidth(int width)
{
    m_bevelWidth = width;
    refresh(rect());
}

void TilePanel::setPaintedByParent(bool on)
{
    if (on == m_byParent)
        return;
    m_byParent = on;
    // The parent paints beneath a panel that is not opaque; Qt skips a
    // widget whose updates are off, and its children with it.
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
    setUpdatesEnabled(!on);
    refresh(rect());
}

void TilePanel::refresh(const QRect &area)
{
    if (!m_byParent) {
        update(area);
    } else if (QWidget *parent = parentWidget(); parent && isVisible()) {
        const QRect inParent = area.intersected(rect()).translated(pos());
        if (!TileRepaintBatch::collect(parent, inParent))
            parent->update(inParent);
    }
}

TileRepaintBatch *TileRepaintBatch::s_innermost = nullptr;

TileRepaintBatch::TileRepaintBatch(QWidget &window) : m_window(window), m_outer(s_innermost)
{
    s_innermost = this;
}

TileRepaintBatch::~TileRepaintBatch()
{
    flush();
    s_innermost = m_outer;
}

void TileRepaintBatch::flush()
{
    if (m_area.isEmpty())
        return;
    // Taken first: the paint may run code that opens a batch of its own.
    const QRegion area = std::exchange(m_area, QRegion());
    m_window.repaint(area);
}

bool TileRepaintBatch::collect(const QWidget *window, const QRect &area)
{
    TileRepaintBatch *outermost = nullptr;
    for (TileRepaintBatch *batch = s_innermost; batch; batch = batch->m_outer) {
        if (&batch->m_window == window && !batch->m_released)
            outermost = batch;
    }
    if (!outermost)
        return false;
    outermost->m_area += area;
    return true;
}

void TileRepaintBatch::release(const QWidget *window)
{
    for (TileRepaintBatch *batch = s_innermost; batch; batch = batch->m_outer) {
        if (&batch->m_window == window && !batch->m_released) {
            batch->m_released = true;
            batch->flush();
        }
    }
}

bool TilePanel::paintFromParent(QPainter &painter, const QRegion &region)
{
    if (!m_byParent || isHidden() || !region.intersects(geometry()))
        return false;
    if (m_picturesOn && m_shortcuts) {
        // The pictures lie within the tile; the paint's own clip keeps them
        // within `region`.
        paintPictures(painter, pos());
        return true;
    }
    const QRect area = (region & geometry()).boundingRect().translated(-pos());
    painter.save();
    painter.translate(pos());
    painter.setClipRect(rect(), Qt::IntersectClip);
    paintTile(painter, m_shortcuts ? area : QRect());
    painter.restore();
    return true;
}

bool TilePanel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:  // a child's text changed
        childChanged(rect());
        break;
    case QEvent::Show:
    case QEvent::Hide:
        // While hidden, a change of a child may have gone unnoticed.
        dropPictures();
        if (m_byParent && parentWidget())
            parentWidget()->update(geometry());
        break;
    case QEvent::PaletteChange:  // the texts' colours
        dropPictures();
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

void TilePanel::childEvent(QChildEvent *event)
{
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QFrame::childEvent(event);
}

bool TilePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *child = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        childChanged(child->geometry());
        break;
    case QEvent::MouseMove:  // a pressed button shows whether the mouse is still on it
        if (static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton)
            childChanged(child->geometry());
        break;
    case QEvent::Move:
        childChanged(QRect(static_cast<QMoveEvent *>(event)->oldPos(), child->size()) | child->geometry());
        break;
    case QEvent::Resize:
        childChanged(QRect(child->pos(), static_cast<QResizeEvent *>(event)->oldSize()) | child->geometry());
        break;
    default:
        break;
    }
    return false;
}

void TilePanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintTile(painter, m_shortcuts ? event->rect() : QRect());
}

void TilePanel::setTilePictures(bool on)
{
    if (on == m_picturesOn)
        return;
    m_picturesOn = on;
    dropPictures();
}

void TilePanel::childChanged(const QRect &area)
{
    dropPictures();
    refresh(area);
}

void TilePanel::paintTile(QPainter &painter, const QRect &area)
{
    if (m_picturesOn && m_shortcuts) {
        paintPictures(painter, QPoint());
    } else {
        paintAfresh(painter, area);
    }
}

void TilePanel::paintPictures(QPainter &painter, const QPoint &origin)
{
    painter.drawImage(origin, framePicture(painter));
    if (const TextPicture *texts = textPicture(painter))
        painter.drawImage(origin + m_picturesArea.topLeft(), texts->image);
}

void TilePanel::paintAfresh(QPainter &painter, const QRect &area)
{
    QRect rect = this->rect();
    painter.fillRect(rect, toQColor(m_colour));
    drawBevel(painter, rect, m_bevelOuter, m_bevelWidth, palette());
    drawBevel(painter, rect, m_bevelInner, m_bevelWidth, palette());
    paintChildren(painter, area);
}

QRect TilePanel::textArea() const
{
    QRect area;
    for (QObject *child : children()) {
        if (!child->isWidgetType() || static_cast<QWidget *>(child)->isHidden())
            continue;
        if (auto *label = qobject_cast<TileLabel *>(child))
            area |= label->geometry();
        else if (auto *button = qobject_cast<TileButton *>(child))
            area |= button->inkRect();
    }
    return area;
}

const QImage &TilePanel::framePicture(QPainter &painter) const
{
    struct Frame
    {
        TColor colour;
        QSize size;
        Bevel outer, inner;
        int width;
        QRgb light, dark;
        qreal ratio;
        QImage::Format format;

        bool operator==(const Frame &) const = default;
    };
    // The blinking tiles show two colours; a few more cover tiles of other
    // sizes or bevels without growing for ever.
    constexpr qsizetype Kept = 4;
    static QList<std::pair<Frame, QImage>> frames;

    const Frame frame{m_colour, size(), m_bevelOuter, m_bevelInner, m_bevelWidth,
                      palette().color(QPalette::Light).rgba(), palette().color(QPalette::Dark).rgba(),
                      devicePixelRatioF(), pictureFormat(painter)};
    for (const auto &[kept, image] : frames) {
        if (kept == frame)
            return image;
    }
    if (frames.size() == Kept)
        frames.removeFirst();
    QImage image(size() * frame.ratio, frame.format);
    image.setDevicePixelRatio(frame.ratio);
    QPainter imagePainter(&image);
    QRect rect = this->rect();
    imagePainter.fillRect(rect, toQColor(m_colour));
    drawBevel(imagePainter, rect, m_bevelOuter, m_bevelWidth, palette());
    drawBevel(imagePainter, rect, m_bevelInner, m_bevelWidth, palette());
    imagePainter.end();
    frames.append({frame, std::move(image)});
    return frames.last().second;
}

const TilePanel::TextPicture *TilePanel::textPicture(QPainter &painter)
{
    if (m_pictures.isEmpty())
        m_picturesArea = textArea() & rect();  // a long text ends at the tile's edge
    if (m_picturesArea.isEmpty())
        return nullptr;
    for (const TextPicture &picture : m_pictures) {
        if (picture.colour == m_colour)
            return &picture;
    }
    if (m_pictures.size() == 2)
        m_pictures.erase(m_pictures.begin());
    const qreal ratio = devicePixelRatioF();
    QImage image(m_picturesArea.size() * ratio, pictureFormat(painter));
    image.setDevicePixelRatio(ratio);
    QPainter imagePainter(&image);
    imagePainter.translate(-m_picturesArea.topLeft());
    // On the face and bevels beneath: a text may reach over a bevel.
    imagePainter.drawImage(0, 0, framePicture(painter));
    paintChildren(imagePainter, QRect());
    imagePainter.end();
    m_pictures.append({m_colour, std::move(image)});
    return &m_pictures.last();
}

void TilePanel::paintChildren(QPainter &painter, const QRect &area)
{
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
    const int top = area.top() + qRound((area.height() - m_caption.size().height()) / 2);
    return QRect(QPoint(area.left(), top), QSize(area.width(), qCeil(m_caption.size().height())));
}

QRect TileButton::inkRect()
{
    if (isDown() || underMouse())
        return geometry();
    const QRect caption = captionRect().adjusted(-CaptionOverhang, -CaptionOverhang, CaptionOverhang, CaptionOverhang);
    return caption.intersected(rect()).translated(pos());
}

const LineLayout &TileLabel::layout() const
{
    if (m_layout.isNull() || m_layout.text() != text() || m_layout.font() != font())
        m_layout = LineLayout::of(text(), font(), m_layout);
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

QPointF TileLabel::textOrigin() const
{
    return QPointF(x(), y() + qRound((height() - layout().size().height()) / 2));
}

void TileLabel::paintText(QPainter &painter) const
{
    painter.setClipRect(geometry());
    painter.setPen(palette().color(QPalette::WindowText));
    layout().draw(painter, textOrigin());
}

std::optional<QRect> TileLabel::changedSince(const LineLayout &before) const
{
    const std::optional<QRectF> ink = layout().inkChangedFrom(before);
    if (!ink)
        return std::nullopt;
    if (ink->isEmpty())
        return QRect();
    // Antialiasing may reach into the pixel next to a glyph's box.
    return ink->translated(textOrigin()).toAlignedRect().adjusted(-1, -1, 1, 1) & geometry();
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
