/*
 * Builds the window's boss tiles and repaints them from the slot model. CreateSlotTile makes a
 * tile's panel, labels and button and files them under the slot's number in the window's arrays;
 * the four editors follow later, when something first asks TileEditors for one. From then on the
 * model drives the look: its slotChanged signal reaches paintSlot, whose change flags choose the
 * parts to redraw. A click goes the other way, from the button to Kliknuti. A slot whose tile does
 * not exist yet is passed over, so changes may arrive before it is made.
 */
#include "ui/TForm1.h"

#include "core/Clock.h"

#include "ui/TileWidgets.h"
#include "ui/VclColor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int TileWidth = 127;
constexpr int TileHeight = 83;

// The geometry is relative to the panel, which owns the label. Hidden until ShowRunningLook brings
// the three labels out.
QLabel *makeTileLabel(TilePanel *panel, const QString &name, const QRect &geometry, TColor colour)
{
    auto *label = new TileLabel(panel);
    label->setObjectName(name);
    label->setGeometry(geometry);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toQColor(colour));
    label->setPalette(palette);
    label->hide();
    return label;
}

void moveLabels(QLabel *kill, QLabel *window, QLabel *left, int killX, int otherX)
{
    kill->move(killX, kill->y());
    window->move(otherX, window->y());
    left->move(otherX, left->y());
}

} // namespace

// Needs a slot that has no tile yet, since the array entries are simply overwritten. Changes of
// the slot reach the screen only once its panel_ entry is set.
void TForm1::CreateSlotTile(int slot, int column, int row)
{
    const QString n = QString::number(slot);
    const SlotSettings &info = m_model.settings(slot);

    auto *panel = new TilePanel(this);
    panel->setObjectName(QStringLiteral("panel_") + n);
    // Tiles touch without a gap: column 2, row 1 gives x = 8 + 2 * 127 = 262 and y = 10 + 83 = 93.
    panel->setGeometry(8 + TileWidth * column, 10 + TileHeight * row, TileWidth, TileHeight);
    panel->setBevelOuter(TilePanel::Bevel::None);
    panel->setBevelInner(TilePanel::Bevel::Raised);
    panel->setBevelWidth(2);
    panel_[slot] = panel;

    // Labels first, so the button lies above them and takes every click.
    zabit_[slot] = makeTileLabel(panel, QStringLiteral("zabit_") + n, QRect(36, 6, 58, 13), NamedColor::Black);
    spawn_[slot] = makeTileLabel(panel, QStringLiteral("spawn_") + n, QRect(12, 20, 106, 13), NamedColor::Navy);
    zbyva_[slot] = makeTileLabel(panel, QStringLiteral("zbyva_") + n, QRect(12, 56, 104, 13), NamedColor::Maroon);

    auto *button = new TileButton(panel);
    button->setObjectName(QStringLiteral("buton_") + n);
    button->setGeometry(4, 4, 119, 75);
    button->setHint(info.hint);
    button->setText(info.name);
    QFont buttonFont(QStringLiteral("Comic Sans MS"));
    buttonFont.setPixelSize(13);
    button->setFont(buttonFont);
    button->Tag = slot;
    // Tab reaches the tile; a click does not move the focus (nor its frame).
    button->setFocusPolicy(Qt::TabFocus);
    buton_[slot] = button;

    connectTile(slot);
    panel->show();
}

// Runs from TileEditors' operator[] when the wanted editor is missing, and fills all four arrays
// at once. For a slot without a panel it makes nothing, and operator[] then returns null.
void TForm1::makeEditors(int slot)
{
    TilePanel *panel = panel_[slot];
    // Asks with made(), because operator[] would call makeEditors again before the entry is set,
    // without end.
    if (!panel || e_jmeno_.made(slot))
        return;
    const QString n = QString::number(slot);
    const SlotSettings &info = m_model.settings(slot);

    // Made after the button, so they lie above it; hidden until edit mode.
    auto *name = new QLineEdit(info.name, panel);
    name->setObjectName(QStringLiteral("e_jmeno_") + n);
    name->setMaxLength(int(MaxNameLength));
    name->setGeometry(13, 5, 100, name->sizeHint().height());

    auto *respawn = new RespawnSpinBox(info.respawnMinutes, panel);
    respawn->setObjectName(QStringLiteral("e_respawn_") + n);
    respawn->setGeometry(10, 30, 50, respawn->sizeHint().height());

    auto *fixed = new QCheckBox(QStringLiteral("Pevný"), panel);
    fixed->setObjectName(QStringLiteral("e_box_") + n);
    fixed->setChecked(info.fixed);
    fixed->setGeometry(60, 35, 50, qMax(13, fixed->sizeHint().height()));

    auto *hint = new QLineEdit(info.hint, panel);
    hint->setObjectName(QStringLiteral("e_napoveda_") + n);
    hint->setMaxLength(int(MaxHintLength));
    hint->setGeometry(5, 57, 115, hint->sizeHint().height());
    hint->setCursorPosition(0);

    // An explicit hide() also keeps them hidden when the panel itself is hidden and shown again.
    for (QWidget *editor : std::initializer_list<QWidget *>{name, respawn, fixed, hint})
        editor->hide();
    // All four are set together, so made() of e_jmeno_ alone answers for the whole tile.
    e_jmeno_.set(slot, name);
    e_respawn_.set(slot, respawn);
    e_box_.set(slot, fixed);
    e_napoveda_.set(slot, hint);
    arrangeTabOrder();
}

void TForm1::connectTile(int slot)
{
    // The lambda keeps the button itself, so Kliknuti gets it as its sender, and guarded turns a
    // StoreError from the click into a message.
    TileButton *button = buton_[slot];
    connect(button, &TileButton::clicked, this, [this, button] { guarded([&] { Kliknuti(button); }); });
    connect(button, &TileButton::popupRequested, Menu, &PopupMenu::popupFor);
}

void TForm1::arrangeTabOrder()
{
    // The option column first, so that the focus a new window gives its
    // first control stays where it was; then the tiles row by row, each with
    // its editors (those made so far) in creation order.
    QList<QWidget *> chain{vymazall, budikbox, cesta, vlastnibox, prehrat, minbox, prubox, maxbox,
                           uloz_budik, napoveda, porestartu_but};
    for (int slot = 0; slot < slotCount; ++slot) {
        if (!buton_[slot])
            continue;  // not created yet
        chain << buton_[slot];
        // Asks with made(), since operator[] here would build the editors of every tile.
        if (e_jmeno_.made(slot))
            chain << e_jmeno_[slot] << e_respawn_[slot] << e_box_[slot] << e_napoveda_[slot];
    }
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// Tests each group of flags on its own, so one change may carry several. The signal brings only
// the slot and the flags; what to paint is read from the model now.
void TForm1::paintSlot(int slot, SlotModel::Changes changes)
{
    if (!panel_[slot])
        return;  // not created yet
    if (changes & SlotModel::Running) {
        if (m_model.isRunning(slot))
            ShowRunningLook(slot);
        else
            showIdleLook(slot);
    }
    const SlotLook &look = m_model.look(slot);
    if (changes & SlotModel::Colour) {
        panel_[slot]->setTilePictures(m_model.isBlinking(slot) ? m_facePictures.get() : nullptr);
        panel_[slot]->setColour(m_model.paintedColour(slot));
    }
    if (changes & SlotModel::Labels) {
        setLabelText(zabit_[slot], look.killLabel);
        setLabelText(spawn_[slot], look.windowLabel);
        setLabelText(zbyva_[slot], look.leftLabel);
    }
    if (changes & (SlotModel::Settings | SlotModel::Editing))
        showSettings(slot);
    // The stage in words as well as in colour, for a screen reader; a blink
    // step (a Colour change) moves "maximum dosaženo" on to "po maximu".
    if (changes & (SlotModel::Running | SlotModel::Labels | SlotModel::Colour))
        buton_[slot]->setStateText(
            m_model.isRunning(slot)
                ? QStringList{stageSpokenText(m_model.spawnStage(slot, m_model.clock().now())), look.killLabel,
                              look.windowLabel, look.leftLabel}
                      .join(QStringLiteral(", "))
                : QString());
}

// Only a fixed tile moves its labels: the kill time to x = 30, the other two to 25.
void TForm1::ShowRunningLook(int slot)
{
    if (m_model.settings(slot).fixed)
        moveLabels(zabit_[slot], spawn_[slot], zbyva_[slot], 30, 25);
    panel_[slot]->setBevelInner(TilePanel::Bevel::Lowered);
    zabit_[slot]->show();
    spawn_[slot]->show();
    zbyva_[slot]->show();
}

void TForm1::showIdleLook(int slot)
{
    if (m_model.settings(slot).fixed)
        moveLabels(zabit_[slot], spawn_[slot], zbyva_[slot], 34, 12);
    panel_[slot]->setBevelInner(TilePanel::Bevel::Raised);
    zabit_[slot]->hide();
    spawn_[slot]->hide();
    zbyva_[slot]->hide();
}

void TForm1::showSettings(int slot)
{
    const SlotSettings &settings = m_model.settings(slot);
    const bool editing = m_model.isEditing(slot);
    // operator[] below makes missing editors, so a tile that is not being edited has to return
    // here, or its first settings change would build four widgets.
    if (!editing && !e_jmeno_.made(slot)) {
        // What the editors would hold (the model keeps to their lengths).
        buton_[slot]->setText(settings.name);
        buton_[slot]->setHint(settings.hint);
        return;
    }
    // The editors show the settings whenever the tile is not being edited,
    // and from the moment edit mode starts.
    e_jmeno_[slot]->setText(settings.name);
    if (e_respawn_[slot]->Value() != settings.respawnMinutes)
        e_respawn_[slot]->SetValue(settings.respawnMinutes);
    e_box_[slot]->setChecked(settings.fixed);
    e_napoveda_[slot]->setText(settings.hint);
    // setText leaves the cursor at the end, which would scroll a long hint to its tail.
    e_napoveda_[slot]->setCursorPosition(0);
    for (QWidget *editor : std::initializer_list<QWidget *>{e_jmeno_[slot], e_respawn_[slot], e_box_[slot],
                                                            e_napoveda_[slot]})
        editor->setVisible(editing);
    // Blank in edit mode, as the caption would otherwise show between the editors that lie above
    // the button.
    buton_[slot]->setText(editing ? QString() : e_jmeno_[slot]->text());
    buton_[slot]->setHint(e_napoveda_[slot]->text());
}
