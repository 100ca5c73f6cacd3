/*
 * Looks for a library file in a list of directories, loads it and hands back its entry point, or a
 * null pointer with the cause in m_reason.
 */
#include "core/ProgramModule.h"

#include <QCoreApplication>
#include <QFileInfo>

ProgramModule::ProgramModule(const char *fileName, const char *entryPoint)
    : m_fileName(fileName), m_entryPoint(entryPoint)
{
}

QStringList ProgramModule::defaultDirectories()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // The order counts: load() takes the first directory that has the file.
    return {programDir + QStringLiteral("/modules"),
            programDir + QStringLiteral("/" QUORVANTEL_MODULE_DIR_FROM_BIN)};
}

QFunctionPointer ProgramModule::load(const QStringList &directories)
{
    for (const QString &directory : directories) {
        const QString path = directory + QLatin1Char('/') + QLatin1String(m_fileName);
        if (!QFileInfo(path).isFile())
            continue;
        m_library.setFileName(path);
        // The first file found decides. If it does not load, later directories are not tried, so
        // its own error is reported and not a "not found".
        if (!m_library.load()) {
            m_reason = m_library.errorString();
            return nullptr;
        }
        const QFunctionPointer entry = m_library.resolve(m_entryPoint);
        // The library loaded but lacks the entry point: the caller gets null here too.
        if (!entry)
            m_reason = m_library.errorString();
        return entry;
    }
    m_reason = QStringLiteral("%1 not found in %2")
                   .arg(QLatin1String(m_fileName), directories.join(QLatin1String(", ")));
    return nullptr;
}
