/*
 * Stops exceptions at Qt's event dispatch, so a failing event handler does not end the program,
 * and holds the helpers main() needs around start-up. The order of calls matters there:
 * takeSecretFromEnvironment() has to run before any thread exists, and its result is handed to
 * parseCommandLine(). That function drops Qt's options through withoutQtOptions() before the
 * program's own parser sees the list.
 */
#include "ui/Application.h"

#include "store/StoreError.h"
#include "ui/MessageSink.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <unistd.h>

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

// Qt passes each event through here, and exceptions must not unwind through its event loop, so
// they are caught around the single delivery. StoreError has its own branch because its text comes
// from message(), not what(). Until setMessageSink() has been called, a caught exception is
// dropped without a message.
bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const StoreError &error) {
        if (m_messages)
            m_messages->showError(error.message());
    } catch (const std::exception &error) {
        if (m_messages)
            m_messages->showError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

// Looks only at the variables and opens no connection. A variable set to an empty string counts as
// absent.
bool hasGraphicalSession()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

bool installCzechQtTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Czech, QLocale::CzechRepublic), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The application is the parent and would otherwise keep the useless translator until
        // exit.
        delete translator;
        return false;
    }
    // installTranslator() does not take ownership; the parent given above keeps the translator
    // alive as long as the application.
    return QCoreApplication::installTranslator(translator);
}

QStringList withoutQtOptions(const QStringList &arguments)
{
    // QGuiApplication, QApplication and the xcb platform (Qt 6.4): options
    // followed by a value, options alone, and options with "=value".
    static const QStringList withValue{
        QStringLiteral("-platform"), QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"), QStringLiteral("-qwindowgeometry"), QStringLiteral("-geometry"),
        QStringLiteral("-qwindowtitle"), QStringLiteral("-title"), QStringLiteral("-qwindowicon"),
        QStringLiteral("-icon"), QStringLiteral("-session"), QStringLiteral("-smkey"), QStringLiteral("-style"),
        QStringLiteral("-stylesheet"), QStringLiteral("-display"), QStringLiteral("-name"),
        QStringLiteral("-visual")};
    static const QStringList alone{QStringLiteral("-reverse"), QStringLiteral("-testability"),
                                   QStringLiteral("-widgetcount"), QStringLiteral("-sync"),
                                   QStringLiteral("-nograb"), QStringLiteral("-dograb")};
    static const QStringList withEquals{QStringLiteral("-style="), QStringLiteral("-stylesheet="),
                                        QStringLiteral("-qmljsdebugger=")};
    QStringList kept;
    // For "prog --style fusion -x", "--style" is looked up as "-style", the extra ++i steps over
    // "fusion", and the result is "prog -x".
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments.at(i);
        if (i == 0 || !option.startsWith(u'-')) {
            kept.append(option);
            continue;
        }
        if (option.startsWith(QLatin1String("--")))
            option.remove(0, 1);
        if (withValue.contains(option)) {
            ++i; // its value, if there is one
            continue;
        }
        const auto hasPrefix = [&option](const QString &prefix) { return option.startsWith(prefix); };
        // "-style=fusion" carries its value in the same argument, so here the next argument is not
        // skipped.
        if (alone.contains(option) || std::any_of(withEquals.begin(), withEquals.end(), hasPrefix))
            continue;
        // The original spelling is kept, since `option` may have lost a dash.
        kept.append(arguments.at(i));
    }
    return kept;
}

std::optional<QByteArray> takeSecretFromEnvironment(const char *name)
{
    const std::size_t nameLength = std::strlen(name);
    std::optional<QByteArray> value;
    // A hand-made environment may hold the name more than once; getenv()
    // sees the first, but every copy is in the block.
    for (char **entry = environ; entry && *entry; ++entry) {
        char *text = *entry;
        // After a match of nameLength characters, text[nameLength] is at worst the terminator, so
        // reading it is within the string. The '=' keeps a longer name with the same beginning
        // from matching.
        if (std::strncmp(text, name, nameLength) != 0 || text[nameLength] != '=')
            continue;
        char *start = text + nameLength + 1;
        const std::size_t length = std::strlen(start);
        // Copied before the bytes are wiped below. A variable set to nothing gives an empty array,
        // not nullopt.
        if (!value)
            value = QByteArray(start, static_cast<qsizetype>(length));
        // volatile: the compiler may not drop stores to memory that is
        // never read again.
        volatile char *bytes = start;
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = '\0';
    }
    // Only after the loop: unsetenv() moves the entries of environ, and a copy dropped from the
    // list could no longer be found and wiped.
    if (value)
        ::unsetenv(name);
    return value;
}

GuildCommandLine parseCommandLine(int argc, char *argv[], const QString &version,
                                  const std::optional<QByteArray> &guildPassword)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    std::optional<QString> password;
    // An unset password stays nullopt, so the parser can tell it from an empty one.
    if (guildPassword)
        password = QString::fromLocal8Bit(*guildPassword);
    QString out, err;
    GuildCommandLine result = parseGuildCommandLine(withoutQtOptions(arguments), version, password, &out, &err);
    if (!out.isEmpty())
        std::fputs(out.toLocal8Bit().constData(), stdout);
    if (!err.isEmpty())
        std::fputs(err.toLocal8Bit().constData(), stderr);
    return result;
}
