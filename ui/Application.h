#pragma once

#include "guild/GuildCommandLine.h"

#include <QApplication>
#include <QByteArray>
#include <QStringList>

#include <optional>

class MessageSink;

// The application object. An exception that escapes the handling of an event
// is shown in a message box, and the program goes on.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);

    void setMessageSink(MessageSink *sink) { m_messages = sink; }
    bool notify(QObject *receiver, QEvent *event) override;

private:
    MessageSink *m_messages = nullptr;
};

// Loads Qt's own Czech texts (dialog buttons, context menus) whatever the
// system's language; false when the catalogue is not installed, and the
// program goes on with Qt's English texts.
bool installCzechQtTranslations(QCoreApplication &app);

// True when a windowing system can be reached (X11, Wayland, or a platform
// chosen through QT_QPA_PLATFORM).
bool hasGraphicalSession();

// `arguments` (the program first) without the options that Qt itself takes
// (-platform xcb, -style fusion, -session ID, ...; also with "--"), which
// QApplication reads from the same command line.
QStringList withoutQtOptions(const QStringList &arguments);

// Secrets the program takes from its environment (the guild password; later
// ones are added here): each is read once, at the start of main().
inline constexpr const char *GuildPasswordVariable = "QUORVANTEL_GUILD_PASSWORD";

// The value of the environment variable `name`, taken out of the
// environment: every occurrence's value is overwritten with zero bytes in
// place (so /proc/<pid>/environ, which shows the block the process started
// with, no longer holds it) and the variable is removed (so no child process
// inherits it). nullopt when it is not set. Call it before any thread or
// child process exists: the environment is not thread-safe.
std::optional<QByteArray> takeSecretFromEnvironment(const char *name);

// The program's own options, from main()'s arguments less Qt's, with the
// help, version or usage text printed. `guildPassword` is what
// takeSecretFromEnvironment(GuildPasswordVariable) gave.
GuildCommandLine parseCommandLine(int argc, char *argv[], const QString &version,
                                  const std::optional<QByteArray> &guildPassword);
