#pragma once

#include <QMenu>
#include <QPointer>
#include <QSpinBox>

#include "core/SlotSettings.h"
#include "ui/TileTexts.h"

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
