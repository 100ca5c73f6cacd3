/*
 * Finds a separately built library, loads it and hands back its entry point, or records why it
 * could not. The first directory that holds the file sends its path to loadFrom(), which binds the
 * library, checks its release and only then resolves the entry point. Each failing step leaves its
 * explanation in m_reason and yields a null pointer.
 */
#include "media/ProgramModule.h"

#include <QuorvantelVersion.h>

#include <QCoreApplication>
#include <QFileInfo>

ProgramModule::ProgramModule(const char *fileName, const char *entryPoint)
    : m_fileName(fileName), m_entryPoint(entryPoint)
{
}

QStringList ProgramModule::defaultDirectories()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return {programDir + QStringLiteral("/modules"),
            programDir + QStringLiteral("/" QUORVANTEL_MODULE_DIR_FROM_BIN)};
}

QFunctionPointer ProgramModule::load(const QStringList &directories)
{
    // The first match decides: if that file fails to load, the later directories are not tried.
    for (const QString &directory : directories) {
        const QString path = directory + QLatin1Char('/') + QLatin1String(m_fileName);
        if (QFileInfo(path).isFile())
            return loadFrom(path);
    }
    m_reason = QStringLiteral("%1 not found in %2")
                   .arg(QLatin1String(m_fileName), directories.join(QLatin1String(", ")));
    return nullptr;
}

QFunctionPointer ProgramModule::loadFrom(const QString &path)
{
    // Text left from an earlier attempt would hide a missing entry point below, where an empty
    // m_reason means the release matched.
    m_reason.clear();
    m_library.setFileName(path);
    // Bound now, not at the first call: a missing symbol is a failure here.
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!m_library.load()) {
        m_reason = m_library.errorString();
        return nullptr;
    }
    // The release is checked first, so no entry point of a mismatched build is handed out.
    QFunctionPointer entry = reportsOwnRelease() ? m_library.resolve(m_entryPoint) : nullptr;
    if (!entry && m_reason.isEmpty())
        m_reason = m_library.errorString();
    if (!entry)
        m_library.unload();  // nothing was made from it
    return entry;
}

bool ProgramModule::reportsOwnRelease()
{
    using Release = const char *(*)();
    const auto release = reinterpret_cast<Release>(m_library.resolve(ModuleReleaseEntryPoint));
    if (!release) {
        m_reason = QStringLiteral("%1 reports no release").arg(m_library.fileName());
        return false;
    }
    const QString built = QString::fromUtf8(release());
    if (built == QLatin1String(QUORVANTEL_RELEASE))
        return true;
    // left(40) bounds the text a foreign library can put in the message.
    m_reason = QStringLiteral("%1 was built for release %2, the program is %3")
                   .arg(m_library.fileName(), built.left(40), QLatin1String(QUORVANTEL_RELEASE));
    return false;
}
