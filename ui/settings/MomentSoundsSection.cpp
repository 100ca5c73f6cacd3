/*
 * Shows for each sound moment which file it plays, with buttons to choose, play and reset it. The
 * rows are built once from SoundMoments and keep pointers to their widgets, which the section owns
 * as children. A click changes no label itself: it calls the preferences, whose changed() signal
 * runs refresh(), and that rereads each row's file. So a refused choice also ends with the rows
 * showing what is really set.
 */
#include "ui/settings/MomentSoundsSection.h"

#include "core/AlarmSound.h"
#include "ui/alarm/OpenDialog.h"
#include "ui/settings/DesktopPreferences.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextDocument>

// A file's name elided in the middle to the width it gets, so a long name
// never widens the dialog nor runs out of its place.
class FileNameLabel final : public QLabel
{
public:
    explicit FileNameLabel(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);  // a file name is the user's, not markup
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // The whole text is kept apart because text() holds only the shortened form.
    void setFullText(const QString &text)
    {
        m_full = text;
        showElided();
    }

    // Never narrower than a short name ("zvuk budíku" whole).
    QSize sizeHint() const override { return {charactersWide(32), QLabel::sizeHint().height()}; }
    // Both hints ignore the text, so a long name cannot push the layout wider. With an average
    // character of 7 px and no margins the label asks for 224 px and gives way down to 112.
    QSize minimumSizeHint() const override { return {charactersWide(16), QLabel::minimumSizeHint().height()}; }

protected:
    // Shortened again from the full text, so a wider label gets back the characters a narrow one
    // dropped.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        showElided();
    }

private:
    int charactersWide(int characters) const
    {
        const QMargins margins = contentsMargins();
        return fontMetrics().averageCharWidth() * characters + margins.left() + margins.right() + 2 * margin();
    }

    void showElided()
    {
        // A pixel spare: a glyph's ink may reach a little past its advance.
        const int width = qMax(0, contentsRect().width() - 2 * margin() - 2);
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideMiddle, width);
        // A new text can cause another layout pass and so another resize; leaving an equal text
        // alone ends that round.
        if (shown != text())
            QLabel::setText(shown);
    }

    QString m_full;
};

MomentSoundsSection::MomentSoundsSection(DesktopPreferences &preferences, QWidget *parent)
    : QGroupBox(QStringLiteral("Zvuky okamžiků"), parent), m_preferences(preferences), m_dialog(new OpenDialog(this))
{
    auto *grid = new QGridLayout(this);
    // Only the file name column takes spare width; the buttons keep their size.
    grid->setColumnStretch(1, 1);
    for (RingBox moment : SoundMoments) {
        const QString name = soundMomentName(moment);
        Row row;
        row.moment = moment;
        auto *label = new QLabel(name, this);
        row.file = new FileNameLabel(this);
        label->setBuddy(row.file);
        row.choose = new QPushButton(QStringLiteral("Vybrat…"), this);
        row.play = new QPushButton(QStringLiteral("Přehrát"), this);
        row.reset = new QPushButton(QStringLiteral("Výchozí"), this);
        row.choose->setAccessibleName(QStringLiteral("Vybrat zvuk pro „%1“").arg(name));
        row.play->setAccessibleName(QStringLiteral("Přehrát zvuk pro „%1“").arg(name));
        row.reset->setAccessibleName(QStringLiteral("Výchozí zvuk pro „%1“").arg(name));
        row.reset->setToolTip(QStringLiteral("Zpět na zvuk budíku."));
        // Read before the row's first widget is added, so all five widgets share one new line of
        // the grid.
        const int line = grid->rowCount();
        grid->addWidget(label, line, 0);
        grid->addWidget(row.file, line, 1);
        grid->addWidget(row.choose, line, 2);
        grid->addWidget(row.play, line, 3);
        grid->addWidget(row.reset, line, 4);
        // The moment is captured by value, as the loop variable is gone by the time of a click.
        connect(row.choose, &QPushButton::clicked, this, [this, moment] { choose(moment); });
        connect(row.play, &QPushButton::clicked, this, [this, moment] { m_preferences.playMomentSound(moment); });
        connect(row.reset, &QPushButton::clicked, this,
                [this, moment] { m_preferences.setMomentSound(moment, QString()); });
        m_rows.push_back(row);
    }
    connect(&m_preferences, &DesktopPreferences::changed, this, &MomentSoundsSection::refresh);
    refresh();
}

QLabel *MomentSoundsSection::fileLabel(RingBox moment) const
{
    return row(moment).file;
}

// A moment without a row gets the first row, so callers must pass one of SoundMoments to reach the
// right widgets.
const MomentSoundsSection::Row &MomentSoundsSection::row(RingBox moment) const
{
    for (const Row &row : m_rows)
        if (row.moment == moment)
            return row;
    return m_rows.front();
}

// One dialog serves all rows, so its title and starting file are set at each use. Cancelling
// changes nothing.
void MomentSoundsSection::choose(RingBox moment)
{
    m_dialog->Title = QStringLiteral("Zvuk pro „%1“").arg(soundMomentName(moment));
    m_dialog->FileName = m_preferences.momentSounds().file(moment);
    if (m_dialog->Execute())
        m_preferences.setMomentSound(moment, m_dialog->FileName);
}

void MomentSoundsSection::refresh()
{
    const MomentSounds &sounds = m_preferences.momentSounds();
    for (const Row &row : m_rows) {
        const QString &file = sounds.file(row.moment);
        // "/home/hrac/zvuky/gong.wav" shows as "gong.wav"; the tooltip has the whole path.
        row.file->setFullText(file.isEmpty() ? AlarmSoundText : QFileInfo(file).fileName());
        // Tooltips detect markup by themselves, so the path is escaped to appear letter by letter.
        row.file->setToolTip(file.isEmpty() ? QStringLiteral("Hraje zvuk budíku.") : Qt::convertFromPlainText(file));
        row.reset->setEnabled(!file.isEmpty());
    }
}
