/*
 * Builds a small modal form around one time field. ask() is the whole round trip: it creates the
 * dialog, runs it and reads time() only if the user confirmed.
 */
#include "ui/KillTimeDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

// The widgets and the layout are children of the dialog and are deleted with it. An empty boss
// name leaves the title without the dash.
KillTimeDialog::KillTimeDialog(QWidget *parent, const QString &boss, QTime preset, bool withSeconds)
    : QDialog(parent)
{
    // A window title is never read as markup; the label is told so.
    setWindowTitle(boss.isEmpty() ? QStringLiteral("Čas zabití") : QStringLiteral("Čas zabití – ") + boss);
    auto *name = new QLabel(boss, this);
    name->setObjectName(QStringLiteral("boss"));
    name->setTextFormat(Qt::PlainText);
    m_time = new QTimeEdit(preset, this);
    m_time->setObjectName(QStringLiteral("cas"));
    m_time->setDisplayFormat(withSeconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    // Stepping up from 59 minutes goes on to 00 instead of stopping at the end of the range.
    m_time->setWrapping(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Zrušit"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Boss:"), name);
    form->addRow(QStringLiteral("Zabit v:"), m_time);
    form->addRow(buttons);
    m_time->setFocus();
}

QTime KillTimeDialog::time() const
{
    return m_time->time();
}

std::optional<QTime> KillTimeDialog::ask(QWidget *parent, const QString &boss, QTime preset, bool withSeconds)
{
    KillTimeDialog dialog(parent, boss, preset, withSeconds);
    // Closing the window or pressing Escape also counts as rejection, so the preset is never
    // returned as if it had been chosen.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.time();
}
