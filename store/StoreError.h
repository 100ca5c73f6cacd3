#pragma once

#include <QString>

#include <exception>

// An error of the settings store. Its message is Czech and complete: the
// window shows it to the user as it is.
class StoreError : public std::exception
{
public:
    enum class Kind {
        WrongType,   // a value exists but holds another data type
        Unavailable, // the store cannot be opened, read or written
    };

    StoreError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)),
        m_utf8(m_message.toUtf8()) {}

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};
