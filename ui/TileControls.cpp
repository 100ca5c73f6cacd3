/*
 * Provides a minutes editor and a popup menu that keeps its opening button. The spin box starts
 * with a range stretched to hold its initial value; enforceRange() sets the fixed limits at the
 * first valueChanged or SetValue(). Steps and the repair of a bad text both go through SetValue().
 */
#include "ui/TileControls.h"

#include <QLineEdit>

#include <algorithm>

RespawnSpinBox::RespawnSpinBox(int initialValue, QWidget *parent) : QSpinBox(parent)
{
    // The value comes before the limits: a default below the range (0 on a
    // free slot) stays visible until the first change.
    setRange(qMin(initialValue, MinValue), qMax(initialValue, MaxValue));
    setValue(initialValue);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // Connected last, or setValue() above would trigger it: an initial 2000 would drop to 1440 at
    // once.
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
    // Reads the text, not value(): a typed 2000 is only Intermediate and has not become the value,
    // yet gives 1440 here.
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
    // value() is read before SetValue() narrows the range, so one step up from 0 gives 1, not 2.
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
    // At most nine digits get here, so the number fits an int.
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
    // Set before popup(), which emits aboutToShow, so a handler can already ask for the button.
    m_popupComponent = button;
    popup(globalPos);
}
