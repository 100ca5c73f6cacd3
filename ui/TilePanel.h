#pragma once

#include "core/TileColors.h"

#include <QFrame>
#include <QImage>
#include <QList>
#include <QVarLengthArray>

class QKeyEvent;
class QPainter;
class TileFacePictures;

// A panel filled with its colour, with an outer and an inner bevel (raised,
// lowered or none, `bevelWidth` pixels each) drawn inside its edge. The tiles
// (an inner bevel of two pixels) and the option frame use it.
//
// A tile's panel also paints its tile labels and its tile button (ui/TileTexts.h),
// in their stacking order, and those paint nothing of their own: a colour
// change, which the blinking makes on many tiles twice a second, then costs
// one pass over the pixels instead of one per widget. Their updates are off,
// so Qt never repaints them: the panel watches them (shown, hidden, moved,
// resized, hovered, pressed), setLabelText() tells it of a new text, and it
// repaints the area each change touches. Other children (the editors of edit
// mode) paint themselves as usual.
//
// A tile button on the panel takes the keyboard focus: the panel draws a
// frame inside its bevels while the button has it, Enter clicks it
// as Space does, the Menu key and Shift+F10 ask for its menu as a right
// click does, and the arrow keys move the focus to the tile button of the
// panel beside this one (the tiles lie edge to edge in their grid).
class TilePanel : public QFrame
{
    Q_OBJECT

public:
    enum class Bevel { None, Raised, Lowered };

    explicit TilePanel(QWidget *parent = nullptr);

    TColor colour() const { return m_colour; }
    void setColour(TColor colour);

    Bevel bevelInner() const { return m_bevelInner; }
    Bevel bevelOuter() const { return m_bevelOuter; }
    int bevelWidth() const { return m_bevelWidth; }
    void setBevelInner(Bevel bevel);
    void setBevelOuter(Bevel bevel);
    void setBevelWidth(int width);

    // With shortcuts off the panel paints everything every time, not
    // leaving out parts outside the area to repaint and drawing its texts
    // afresh, not from its pictures; tests compare the screen with such a
    // paint. On by default.
    void setPaintShortcuts(bool on) { m_shortcuts = on; }

    // A blinking tile changes colour twice a second while its texts stand
    // still. With pictures (a non-null `faces`), the panel copies its face
    // and bevels from a picture in `faces`, shared with the tiles that look
    // alike, and the part that holds its labels and caption from a picture of
    // its own, kept for each of the (at most two) colours it shows, instead of
    // filling, drawing bevels and every glyph again; a change of a text, a
    // place or the button's state paints the texts anew. `faces` must outlive
    // the panel's use of it; null drops the pictures.
    void setTilePictures(TileFacePictures *faces);

    // A child changed within `area` (in the panel's coordinates): its
    // pictures are painted anew and the area repainted.
    void childChanged(const QRect &area);

    // Face and bevels of the panel's look, painted on `painter` (which may
    // be another panel's picture).
    void paintFace(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Face, bevels and the children that meet `area` (all for a null one).
    void paintAfresh(QPainter &painter, const QRect &area);
    void paintChildren(QPainter &painter, const QRect &area);
    // The focus frame, when a tile button on the panel has the focus.
    void paintFocus(QPainter &painter) const;
    // Keys on a focused tile button; true when the key was used.
    bool tileKey(QWidget *button, const QKeyEvent &key);
    bool focusNeighbour(int columns, int rows);
    // The whole tile from its pictures.
    void paintPictures(QPainter &painter);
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
    TileFacePictures *m_faces = nullptr;
    QVarLengthArray<TextPicture, 2> m_pictures;
    QRect m_picturesArea;    // where the text pictures go
    Bevel m_bevelInner = Bevel::None;
    Bevel m_bevelOuter = Bevel::Raised;
    int m_bevelWidth = 1;
    bool m_shortcuts = true;
};

// Pictures of a panel's face and bevels, one per look (colour, size,
// bevels, palette, pixel ratio, image format) that the panels showed
// lately: a blink step copies the same picture into every blinking tile,
// and it stays in the processor's cache. The window holds one for its tiles.
class TileFacePictures
{
public:
    // The face of `panel` as it looks now, in `format`.
    const QImage &of(const TilePanel &panel, QImage::Format format);

private:
    struct Look
    {
        TColor colour;
        QSize size;
        TilePanel::Bevel outer, inner;
        int width;
        QRgb light, dark;
        qreal ratio;
        QImage::Format format;

        bool operator==(const Look &) const = default;
    };
    QList<std::pair<Look, QImage>> m_faces;
};
