#include "ui/TilePanel.h"

#include "ui/TileTexts.h"
#include "ui/VclColor.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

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

bool TilePanel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:  // a child's text changed
        childChanged(rect());
        break;
    case QEvent::Show:
    case QEvent::Hide:  // while hidden, a change of a child may have gone unnoticed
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
    case QEvent::KeyRelease:  // Space releases a pressed button
        childChanged(child->geometry());
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        childChanged(rect());
        break;
    case QEvent::KeyPress:
        if (qobject_cast<TileButton *>(child) && tileKey(child, *static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        childChanged(child->geometry());  // Space presses it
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

bool TilePanel::tileKey(QWidget *button, const QKeyEvent &key)
{
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers != Qt::NoModifier)
            return false;
        static_cast<TileButton *>(button)->click();
        return true;
    case Qt::Key_F10:
        if (modifiers != Qt::ShiftModifier)
            return false;
        [[fallthrough]];
    case Qt::Key_Menu: {
        // As a right click in the middle of the tile would.
        const QPoint centre = button->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, centre, button->mapToGlobal(centre), key.modifiers());
        QCoreApplication::sendEvent(button, &menu);
        return true;
    }
    case Qt::Key_Left:
        return modifiers == Qt::NoModifier && focusNeighbour(-1, 0);
    case Qt::Key_Right:
        return modifiers == Qt::NoModifier && focusNeighbour(1, 0);
    case Qt::Key_Up:
        return modifiers == Qt::NoModifier && focusNeighbour(0, -1);
    case Qt::Key_Down:
        return modifiers == Qt::NoModifier && focusNeighbour(0, 1);
    default:
        return false;
    }
}

bool TilePanel::focusNeighbour(int columns, int rows)
{
    // At the edge of the grid the focus stays where it is.
    QWidget *parent = parentWidget();
    if (!parent)
        return true;
    const QPoint there = geometry().center() + QPoint(columns * width(), rows * height());
    for (QObject *sibling : parent->children()) {
        auto *panel = qobject_cast<TilePanel *>(sibling);
        if (!panel || panel == this || panel->isHidden() || !panel->geometry().contains(there))
            continue;
        for (QObject *child : panel->children()) {
            auto *button = qobject_cast<TileButton *>(child);
            if (button && button->isVisibleTo(panel) && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)) {
                button->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    return true;
}

void TilePanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_faces && m_shortcuts)
        paintPictures(painter);
    else
        paintAfresh(painter, m_shortcuts ? event->rect() : QRect());
    paintFocus(painter);
}

void TilePanel::paintFocus(QPainter &painter) const
{
    const bool focused = std::any_of(children().begin(), children().end(), [](const QObject *child) {
        const auto *button = qobject_cast<const TileButton *>(child);
        return button && button->hasFocus();
    });
    if (!focused)
        return;
    // Inside the bevels, one pixel off them, in the texts' colour: the
    // tile keeps its colours.
    const int bevels = (m_bevelOuter == Bevel::None ? 0 : 1) + (m_bevelInner == Bevel::None ? 0 : 1);
    const int inset = bevels * m_bevelWidth + 1;
    const QRect frame = rect().adjusted(inset, inset, -inset - 1, -inset - 1);
    const QColor colour = palette().color(QPalette::WindowText);
    painter.setClipping(false);  // a tile label leaves its own clip behind
    painter.fillRect(frame.left(), frame.top(), frame.width(), 1, colour);
    painter.fillRect(frame.left(), frame.bottom(), frame.width(), 1, colour);
    painter.fillRect(frame.left(), frame.top(), 1, frame.height(), colour);
    painter.fillRect(frame.right(), frame.top(), 1, frame.height(), colour);
}

void TilePanel::setTilePictures(TileFacePictures *faces)
{
    if (faces == m_faces)
        return;
    m_faces = faces;
    dropPictures();
}

void TilePanel::childChanged(const QRect &area)
{
    dropPictures();
    update(area);
}

void TilePanel::paintPictures(QPainter &painter)
{
    painter.drawImage(0, 0, m_faces->of(*this, pictureFormat(painter)));
    if (const TextPicture *texts = textPicture(painter))
        painter.drawImage(m_picturesArea.topLeft(), texts->image);
}

void TilePanel::paintFace(QPainter &painter) const
{
    QRect rect = this->rect();
    painter.fillRect(rect, toQColor(m_colour));
    drawBevel(painter, rect, m_bevelOuter, m_bevelWidth, palette());
    drawBevel(painter, rect, m_bevelInner, m_bevelWidth, palette());
}

void TilePanel::paintAfresh(QPainter &painter, const QRect &area)
{
    paintFace(painter);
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
    const QImage::Format format = pictureFormat(painter);
    QImage image(m_picturesArea.size() * ratio, format);
    image.setDevicePixelRatio(ratio);
    QPainter imagePainter(&image);
    imagePainter.translate(-m_picturesArea.topLeft());
    // On the face and bevels beneath: a text may reach over a bevel.
    imagePainter.drawImage(0, 0, m_faces->of(*this, format));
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

const QImage &TileFacePictures::of(const TilePanel &panel, QImage::Format format)
{
    // The blinking tiles show two colours; a few more cover tiles of other
    // sizes or bevels without growing for ever.
    constexpr qsizetype Kept = 4;
    const QPalette &palette = panel.palette();
    const Look look{panel.colour(), panel.size(), panel.bevelOuter(), panel.bevelInner(), panel.bevelWidth(),
                    palette.color(QPalette::Light).rgba(), palette.color(QPalette::Dark).rgba(),
                    panel.devicePixelRatioF(), format};
    for (const auto &[kept, image] : m_faces) {
        if (kept == look)
            return image;
    }
    if (m_faces.size() == Kept)
        m_faces.removeFirst();
    QImage image(look.size * look.ratio, format);
    image.setDevicePixelRatio(look.ratio);
    QPainter painter(&image);
    panel.paintFace(painter);
    painter.end();
    m_faces.append({look, std::move(image)});
    return m_faces.last().second;
}
