#include "ui/MessageSink.h"

#include <QMessageBox>

void MessageBoxes::showMessage(const QString &text)
{
    QMessageBox::information(m_window, QStringLiteral("Quorvantel"), text);
}

void MessageBoxes::showError(const QString &text)
{
    QMessageBox::critical(m_window, QStringLiteral("Quorvantel"), text);
}
