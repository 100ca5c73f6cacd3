#pragma once

// Helpers of the store tests: a raw SQLite connection to look at or prepare a
// file behind the store's back, and a way to make a file or folder truly
// read-only, also for root.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sqlite3.h>
#include <unistd.h>

#include <memory>

namespace storetest {

// A plain connection, configured as nothing in the program would configure
// it: it sees the file as it is.
class RawDb
{
public:
    explicit RawDb(const QString &path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        sqlite3 *db = nullptr;
        m_openCode = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
        m_db.reset(db);
        if (m_db)
            sqlite3_busy_timeout(m_db.get(), 5000);
    }
    bool ok() const { return m_openCode == SQLITE_OK; }
    sqlite3 *get() const { return m_db.get(); }

    // Runs `sql`; the SQLite result code, and its message in `error`.
    int exec(const QByteArray &sql, QString *error = nullptr) const
    {
        char *message = nullptr;
        const int code = sqlite3_exec(m_db.get(), sql.constData(), nullptr, nullptr, &message);
        if (error)
            *error = QString::fromUtf8(message ? message : "");
        sqlite3_free(message);
        return code;
    }

    // The first column of every row of `sql`, as text; empty on failure.
    QStringList column(const QByteArray &sql) const
    {
        QStringList out;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return {QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(m_db.get())))};
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            out.append(text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
        if (code != SQLITE_DONE)
            out.append(QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(m_db.get()))));
        sqlite3_finalize(statement);
        return out;
    }

private:
    struct Closer
    {
        void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Closer> m_db;
    int m_openCode = SQLITE_OK;
};

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Bytes that are no SQLite database, different for each `seed`.
inline QByteArray garbage(int seed, int size = 8192)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 37 + 11 + seed * 101) % 251);
    return bytes;
}

// Makes a file or a folder read-only for this process until destroyed. Root
// ignores file modes, so for root it is a read-only bind mount of the path
// onto itself; for anyone else its mode.
class ReadOnly
{
public:
    ReadOnly() = default;
    ReadOnly(const ReadOnly &) = delete;
    ReadOnly &operator=(const ReadOnly &) = delete;
    ~ReadOnly() { undo(); }

    // False, with the reason in `error`, when it cannot be done here.
    bool apply(const QString &path, QString *error)
    {
        m_path = path;
        if (::geteuid() == 0) {
            if (!run({QStringLiteral("mount"), QStringLiteral("--bind"), path, path}, error))
                return false;
            m_mounted = true;
            if (!run({QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), path},
                     error))
                return false;
        } else {
            m_mode = QFile::permissions(path);
            const bool folder = QFileInfo(path).isDir();
            const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadUser
                                                | (folder ? QFile::ExeOwner | QFile::ExeUser : QFile::Permissions());
            if (!QFile::setPermissions(path, readOnly)) {
                *error = QStringLiteral("chmod of %1 failed").arg(path);
                return false;
            }
            m_chmodded = true;
        }
        // Proof that it took: creating a file there, or opening it for
        // writing, must fail.
        const QString probe = QFileInfo(path).isDir() ? path + QStringLiteral("/probe") : path;
        QFile file(probe);
        if (file.open(QIODevice::Append)) {
            file.close();
            if (probe != path)
                QFile::remove(probe);
            *error = QStringLiteral("%1 is still writable").arg(path);
            return false;
        }
        return true;
    }

    void undo()
    {
        if (m_mounted) {
            QString ignored;
            run({QStringLiteral("umount"), m_path}, &ignored);
            m_mounted = false;
        }
        if (m_chmodded) {
            QFile::setPermissions(m_path, m_mode);
            m_chmodded = false;
        }
    }

private:
    static bool run(const QStringList &command, QString *error)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            *error = QStringLiteral("%1 failed: %2 %3")
                         .arg(command.join(u' '), process.errorString(),
                              QString::fromLocal8Bit(process.readAll()));
            return false;
        }
        return true;
    }

    QString m_path;
    bool m_mounted = false;
    bool m_chmodded = false;
    QFile::Permissions m_mode;
};

} // namespace storetest
