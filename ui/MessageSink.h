#pragma once

#include <QString>

class QWidget;

// The window's modal message boxes. While one is open its nested event loop
// keeps the timers running.
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    // A plain message with an OK button.
    virtual void showMessage(const QString &text) = 0;
    // An error that stopped a command (or the start-up).
    virtual void showError(const QString &text) = 0;
};

class MessageBoxes final : public MessageSink
{
public:
    void setParentWindow(QWidget *window) { m_window = window; }
    void showMessage(const QString &text) override;
    void showError(const QString &text) override;

private:
    QWidget *m_window = nullptr;
};
