#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QStaticText>

class QPainter;

// `text` as a tooltip that Qt shows literally, never as rich text; empty
// stays empty (no tooltip).
QString plainToolTip(const QString &text);

// Sets a tile label's text; the label takes the text's size as its fixed size
// and its panel repaints the area of the old and the new text. Unchanged text
// repaints nothing.
void setLabelText(QLabel *label, const QString &text);

// The tile label and button below are painted by their panel when their
// parent is a TilePanel: their updates are off, so Qt sends them no paint
// events, and the panel repaints wherever one of them changes. Their
// constructor decides this once: create them on the panel.

// The flat tile button: transparent, so the tile colour and the labels show
// through; it draws its centred caption, and a thin edge while the mouse is
// over it or it is pressed. A real button for accessibility: role button,
// name = caption, description = the hint followed by a running tile's state.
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

// A one-line tile label, see-through. It lays its text out once per change
// and reuses the layout for its size and every paint; the ticks and the
// blinking repaint tiles often, and shaping the text each time would be most
// of their cost.
class TileLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TileLabel(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the text as the label's own paint event does, clipped to the
    // label, with `painter` in the parent's coordinates.
    void paintText(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The text laid out, prepared for the label's font.
    const QStaticText &layout() const;
    mutable QStaticText m_layout;
    mutable QString m_layoutText;
    mutable QFont m_layoutFont;
    mutable bool m_laidOut = false;
};
