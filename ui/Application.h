#pragma once

#include "guild/GuildCommandLine.h"

#include <QApplication>
#include <QStringList>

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

// The program's own options, from main()'s arguments less Qt's, with the
// help, version or usage text printed.
GuildCommandLine parseCommandLine(int argc, char *argv[], const QString &version);
