#pragma once

#include "core/SlotSettings.h"
#include "core/TileColors.h"
#include "ui/LineLayout.h"

#include <QAbstractButton>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QStaticText>
#include <QVarLengthArray>


class QPainter;

// `text` as a tooltip that Qt shows literally, never as rich text; empty
// stays empty (no tooltip).
QString plainToolTip(const QString &text);

// Sets a tile label's text; the label sizes itself to it and its panel
// repaints it. Unchanged text repaints nothing.
void setLabelText(QLabel *label, const QString &text);

// A panel with a bevel of two pixels drawn inside its edge, raised or
// lowered, filled with its colour. The tiles and the option frame use it.
//
// A tile's panel also paints its tile labels and its tile button, in their
// stacking order, and those paint nothing of their own: a colour change, which
// the blinking makes on many tiles twice a second, then costs one painter and
// one pass over the pixels instead of one per widget. Qt repaints the panel
// beneath its see-through children whenever one of them changes.
//
// A panel may also be painted by its parent (setPaintedByParent): Qt then
// leaves the panel and its children out of its repaint altogether, the
// parent's paint event calls paintFromParent(), and the panel watches its
// children and asks the parent to repaint wherever one of them changes. A
// blink step of 56 tiles is then one paint of the window instead of 56
// paints of five widgets each.
class TilePanel : public QFrame
{
    Q_OBJECT

public:
    enum class Bevel { None, Raised, Lowered };

    explicit TilePanel(QWidget *parent = nullptr);

    TColor colour() const { return m_colour; }
    void setColour(TColor colour);

    Bevel bevelInner() const { return m_bevelInner; }
    void setBevelInner(Bevel bevel);
    void setBevelOuter(Bevel bevel);
    void setBevelWidth(int width);

    // With shortcuts off the panel paints everything every time, not
    // leaving out parts outside the area to repaint and drawing its texts
    // afresh, not from its pictures; tests compare the screen with such a
    // paint. On by default.
    void setPaintShortcuts(bool on) { m_shortcuts = on; }

    // A blinking tile changes colour twice a second while its texts stand
    // still. With pictures on, the panel copies its face and bevels from a
    // picture shared with the tiles that look alike, and the part that holds
    // its labels and caption from a picture of its own, kept for each of the
    // (at most two) colours it shows, instead of filling, drawing bevels and
    // every glyph again; a change of a text, a place or the button's state
    // paints the texts anew. Off, they are dropped.
    void setTilePictures(bool on);

    // Off by default. While on, the parent's paint event must call
    // paintFromParent() with its painter and region.
    void setPaintedByParent(bool on);
    // Paints the panel where it meets `region` (in the parent's
    // coordinates) when it is painted by its parent and shown; true if it
    // painted.
    bool paintFromParent(QPainter &painter, const QRegion &region);
    // Repaints `area` (in the panel's coordinates), through the parent when
    // it paints the panel.
    void refresh(const QRect &area);
    // A child changed within `area`: the pictures are painted anew.
    void childChanged(const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The tile where it meets `area` (all of it for a null one): from its
    // pictures, or painted afresh.
    void paintTile(QPainter &painter, const QRect &area);
    // Face, bevels and the children that meet `area` (all for a null one).
    void paintAfresh(QPainter &painter, const QRect &area);
    void paintChildren(QPainter &painter, const QRect &area);
    // The whole tile from its pictures, its top left corner at `origin`.
    void paintPictures(QPainter &painter, const QPoint &origin);
    // Face and bevels on the tile's colour, shared by all tiles that look
    // alike: a blink step copies the same picture into every blinking tile,
    // and it stays in the processor's cache.
    const QImage &framePicture(QPainter &painter) const;
    // The part of the tile that holds its texts, painted on its colour;
    // null when nothing is to be seen there.
    struct TextPicture
    {
        TColor colour;
        QImage image;
    };
    const TextPicture *textPicture(QPainter &painter);
    QRect textArea() const;
    void dropPictures() { m_pictures.clear(); }

    TColor m_colour = TileColor::ButtonFace;
    bool m_byParent = false;
    bool m_picturesOn = false;
    QVarLengthArray<TextPicture, 2> m_pictures;
    QRect m_picturesArea;    // where the text pictures go
    Bevel m_bevelInner = Bevel::None;
    Bevel m_bevelOuter = Bevel::Raised;
    int m_bevelWidth = 1;
    bool m_shortcuts = true;
};

// Collects what the tile panels painted by `window` ask to repaint while
// it is open and repaints that in one synchronous paint when it closes. A
// tick opens one: its repaint then needs no posted update request, and the
// program wakes once per tick instead of twice. A batch opened inside
// another joins it (one paint for both). release() paints at once and lets
// go of the open batches, before anything that may wait in a nested event
// loop (whose own ticks then paint by themselves).
class TileRepaintBatch
{
public:
    explicit TileRepaintBatch(QWidget &window);
    ~TileRepaintBatch();
    Q_DISABLE_COPY_MOVE(TileRepaintBatch)

    // Adds `area` (in the window's coordinates) to the outermost batch of
    // `window` still held; false when there is none.
    static bool collect(const QWidget *window, const QRect &area);
    static void release(const QWidget *window);

private:
    void flush();

    QWidget &m_window;
    QRegion m_area;
    TileRepaintBatch *m_outer;
    bool m_released = false;
    static TileRepaintBatch *s_innermost;
};

// The flat tile button: transparent, so the tile colour and the labels show
// through; it draws its centred caption, and a thin edge while the mouse is
// over it or it is pressed (its panel does that when it is a TilePanel's). A
// real button for accessibility: role button, name = caption, description =
// tooltip.
class TileButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TileButton(QWidget *parent = nullptr);

    int Tag = 0;  // the slot number

    // The tile's hint: shown as a plain-text tooltip (never as rich text) and
    // read by screen readers as the button's description.
    const QString &hint() const { return m_hint; }
    void setHint(const QString &hint);
    // What a running tile shows (its three labels), read after the hint so
    // a screen reader learns the boss's state without the colours; empty
    // while the tile is idle.
    void setStateText(const QString &state);

    // Draws the button as its own paint event does, clipped to the button,
    // with `painter` in the parent's coordinates; the caption only where it
    // may meet `visible` (in the button's coordinates; always for a null
    // rectangle).
    void paintFace(QPainter &painter, const QRect &visible);
    // The part of the parent that paintFace() may touch: the caption with
    // the reach of its glyphs, or the whole button when it shows its edge.
    QRect inkRect();

Q_SIGNALS:
    // Right click: the tile's popup menu is wanted at `globalPos`.
    void popupRequested(TileButton *button, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_hint;
    QString m_state;
    void updateDescription();
    // Where the caption goes, in the button's coordinates; lays it out
    // first when its text, font or width changed.
    QRect captionRect();
    // The caption is laid out once per text, font and width, not per paint.
    QStaticText m_caption;
    QString m_captionText;
    QFont m_captionFont;
    int m_captionWidth = -1;
};

// A one-line tile label, see-through. It lays its text out once per change,
// from the layout before when only digits changed, and reuses the layout for
// its size and every paint; the ticks and the blinking repaint tiles often,
// and shaping the text each time would be most of their cost. On a TilePanel
// the panel paints it.
class TileLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TileLabel(QWidget *parent = nullptr) : QLabel(parent) {}
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the text as the label's own paint event does, clipped to the
    // label, with `painter` in the parent's coordinates.
    void paintText(QPainter &painter) const;

    // The text as laid out for its size and paint.
    const LineLayout &layout() const;
    // Where the label looks different from when its text was laid out as
    // `before`, at the same size, in its parent's coordinates; nothing if
    // that may be anywhere.
    std::optional<QRect> changedSince(const LineLayout &before) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointF textOrigin() const;
    mutable LineLayout m_layout;
};

// The respawn editor: whole minutes. It shows the value it was created with
// even below its range 1..1440 (the free slots start at 0); from the first
// change on it holds values within the range, and a text that is not a whole
// number reads as 1.
class RespawnSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    static constexpr int MinValue = MinRespawnMinutes;
    static constexpr int MaxValue = MaxRespawnMinutes;

    RespawnSpinBox(int initialValue, QWidget *parent = nullptr);

    int Value();                 // the value in use; repairs a non-number text to "1"
    void SetValue(int value);    // limited to 1..1440

    void stepBy(int steps) override;

protected:
    // Any whole number may be typed; on leaving, one outside 1 to 1440 ends
    // at the nearer limit and a text that is not a number becomes 1.
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    void enforceRange();
};

// The tile popup menu; remembers which tile button opened it.
class PopupMenu : public QMenu
{
    Q_OBJECT

public:
    explicit PopupMenu(QWidget *parent = nullptr);

    TileButton *PopupComponent() const { return m_popupComponent; }
    void setPopupComponent(TileButton *button) { m_popupComponent = button; }
    void popupFor(TileButton *button, const QPoint &globalPos);

private:
    QPointer<TileButton> m_popupComponent;
};
