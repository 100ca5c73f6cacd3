#pragma once

#include <QFunctionPointer>
#include <QLibrary>
#include <QString>
#include <QStringList>

// A part of the program built as a library of its own and loaded at run
// time, so that a start-up maps none of what it links (audio, network)
// until it is needed. The module lies in modules/ beside a build tree's
// program, or in the program's library folder once installed, next to the
// common library both link.
//
// A module is taken only whole: every symbol it needs is bound when it is
// loaded, and it must report the program's own release. Anything else is a
// failure with a reason, never an end of the program at a later call.
//
// load() may run on a worker thread; the caller makes whatever the entry
// point creates on its own thread.
class ProgramModule
{
public:
    ProgramModule(const char *fileName, const char *entryPoint);

    // Beside the program (a build tree), then where the package installs it.
    static QStringList defaultDirectories();

    // Finds the module in the first of `directories` that holds it, loads it
    // and returns its entry point; nullptr and reason() if that fails.
    QFunctionPointer load(const QStringList &directories);
    // Why load() failed, for the log.
    const QString &reason() const { return m_reason; }
    const char *fileName() const { return m_fileName; }

private:
    QFunctionPointer loadFrom(const QString &path);
    bool reportsOwnRelease();

    const char *m_fileName;
    const char *m_entryPoint;
    QLibrary m_library; // never unloaded once taken: what it made may outlive it
    QString m_reason;
};
