#include "ui/MessageSink.h"

#include <QMessageBox>

namespace {

// Message texts carry names, paths and store messages: always shown as
// plain text, never as rich text.
void show(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, QStringLiteral("Quorvantel"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void MessageBoxes::showMessage(const QString &text)
{
    show(m_window, QMessageBox::NoIcon, text);
}

void MessageBoxes::showError(const QString &text)
{
    show(m_window, QMessageBox::Critical, text);
}
