#include "store/StoreDatabase.h"

#include "store/StoreError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace {

const char *const Schema =
    "CREATE TABLE IF NOT EXISTS reg_key ("
    "  path TEXT PRIMARY KEY COLLATE NOCASE) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS reg_value ("
    "  key TEXT NOT NULL COLLATE NOCASE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY (key, name)) WITHOUT ROWID;";

bool isDamaged(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

} // namespace

void StoreDatabase::Closer::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

void StoreDatabase::Finalizer::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

StoreDatabase::StoreDatabase(QString filePath) : m_filePath(std::move(filePath)) {}

StoreDatabase::~StoreDatabase()
{
    m_statements.clear();
}

QString StoreDatabase::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Quorvantel/registr.sqlite");
}

sqlite3 *StoreDatabase::connection()
{
    if (!m_db)
        open();
    return m_db.get();
}

QString StoreDatabase::takeRecoveryNotice()
{
    return std::exchange(m_recoveryNotice, QString());
}

sqlite3_stmt *StoreDatabase::prepared(const char *sql)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second.get();
    sqlite3_stmt *statement = nullptr;
    const int code = sqlite3_prepare_v3(connection(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK)
        throw failure(code);
    m_statements.emplace(sql, statement);
    return statement;
}

StoreError StoreDatabase::failure(int code) const
{
    const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db.get()))
                                : QString::fromUtf8(sqlite3_errstr(code));
    return StoreError(StoreError::Kind::Unavailable,
                      QStringLiteral("Úložiště nastavení „%1“ nelze použít: %2.")
                          .arg(QDir::toNativeSeparators(m_filePath), reason));
}

void StoreDatabase::open()
{
    const QFileInfo file(m_filePath);
    if (!QDir().mkpath(file.absolutePath()))
        throw StoreError(StoreError::Kind::Unavailable,
                         QStringLiteral("Složku pro úložiště nastavení „%1“ nelze vytvořit.")
                             .arg(QDir::toNativeSeparators(file.absolutePath())));
    QString error;
    int code = SQLITE_OK;
    if (tryOpen(&error, &code))
        return;
    if (isDamaged(code)) {
        moveAside();
        if (tryOpen(&error, &code))
            return;
    }
    throw StoreError(StoreError::Kind::Unavailable,
                     QStringLiteral("Úložiště nastavení „%1“ nelze otevřít: %2.")
                         .arg(QDir::toNativeSeparators(m_filePath), error));
}

bool StoreDatabase::tryOpen(QString *error, int *code)
{
    m_statements.clear();
    m_db.reset();
    sqlite3 *raw = nullptr;
    *code = sqlite3_open_v2(QFile::encodeName(m_filePath).constData(), &raw,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, Closer> db(raw);
    auto exec = [&](const char *sql) {
        *code = sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
        if (*code != SQLITE_OK)
            *error = QString::fromUtf8(sqlite3_errmsg(db.get()));
        return *code == SQLITE_OK;
    };
    if (*code != SQLITE_OK) {
        *error = QString::fromUtf8(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(*code));
        return false;
    }
    // Two copies of the program may write at once: wait for the other's
    // transaction rather than fail.
    sqlite3_busy_timeout(db.get(), 5000);
    sqlite3_extended_result_codes(db.get(), 1);

    // Reading the schema fails on a file that is not a database at all.
    bool hasTables = false;
    {
        sqlite3_stmt *raw_stmt = nullptr;
        *code = sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM sqlite_master WHERE name IN "
                                             "('reg_key','reg_value')", -1, &raw_stmt, nullptr);
        std::unique_ptr<sqlite3_stmt, Finalizer> stmt(raw_stmt);
        if (*code == SQLITE_OK)
            *code = sqlite3_step(stmt.get());
        if (*code != SQLITE_ROW) {
            *error = QString::fromUtf8(sqlite3_errmsg(db.get()));
            return false;
        }
        hasTables = sqlite3_column_int(stmt.get(), 0) == 2;
    }
    {
        sqlite3_stmt *raw_stmt = nullptr;
        *code = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &raw_stmt, nullptr);
        std::unique_ptr<sqlite3_stmt, Finalizer> stmt(raw_stmt);
        if (*code == SQLITE_OK)
            *code = sqlite3_step(stmt.get());
        if (*code != SQLITE_ROW) {
            *error = QString::fromUtf8(sqlite3_errmsg(db.get()));
            return false;
        }
        const auto *verdict = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
        if (!verdict || qstrcmp(verdict, "ok") != 0) {
            *code = SQLITE_CORRUPT;
            *error = QString::fromUtf8(verdict ? verdict : "");
            return false;
        }
    }
    // WAL keeps a killed writer from damaging the file; FULL syncs each commit,
    // so a committed write survives a power cut too. On a read-only file the
    // mode cannot change: reads still work and writes report their error.
    sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (!exec("PRAGMA synchronous=FULL"))
        return false;
    if (!hasTables && !exec(Schema))
        return false;
    m_db = std::move(db);
    return true;
}

void StoreDatabase::moveAside()
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString target = m_filePath + QStringLiteral(".poskozeno-") + stamp;
    QFile::rename(m_filePath, target);
    // The journal files belong to the damaged file; a fresh store must not
    // pick them up.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = m_filePath + QLatin1String(suffix);
        if (QFile::exists(side))
            QFile::rename(side, target + QLatin1String(suffix));
    }
    m_recoveryNotice = QStringLiteral("Soubor s nastavením byl poškozený. Byl přesunut do „%1“ "
                                      "a program začíná s novým, prázdným nastavením.")
                           .arg(QDir::toNativeSeparators(target));
}
