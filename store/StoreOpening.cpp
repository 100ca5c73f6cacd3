// Opening the store file and recovering from a damaged or unwritable one.
#include "store/StoreDatabase.h"

#include "store/StoreError.h"
#include "store/StoreLayout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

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

const char *const SideSuffixes[] = {"-wal", "-shm", "-journal"};

constexpr QFile::Permissions FolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions FileMode = QFile::ReadOwner | QFile::WriteOwner;

struct Finalize
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Statement prepare(sqlite3 *db, const char *sql, int *code)
{
    sqlite3_stmt *raw = nullptr;
    *code = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return Statement(raw);
}

QString columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text) : QString();
}

// Schema text compared without regard to case and to spacing, so a store made
// by another tool with the same tables (written on one line, say) is ours.
QString normalisedSql(const QString &sql)
{
    const auto tight = [](QChar c) { return c == u'(' || c == u')' || c == u','; };
    QString out;
    bool pendingSpace = false;
    for (const QChar c : sql) {
        if (c.isSpace()) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.isEmpty() && !tight(c) && !tight(out.back()))
            out += u' ';
        pendingSpace = false;
        out += c.toLower();
    }
    return out;
}

// The rows of sqlite_master as "type|name|table|sql", sorted; false when
// SQLite cannot read them.
bool schemaRows(sqlite3 *db, QStringList *rows, int *code)
{
    Statement query = prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_master", code);
    if (*code != SQLITE_OK)
        return false;
    while ((*code = sqlite3_step(query.get())) == SQLITE_ROW) {
        rows->append(QStringList{columnText(query.get(), 0), columnText(query.get(), 1).toLower(),
                                 columnText(query.get(), 2).toLower(), normalisedSql(columnText(query.get(), 3))}
                         .join(u'|'));
    }
    if (*code != SQLITE_DONE)
        return false;
    *code = SQLITE_OK;
    rows->sort();
    return true;
}

// Exactly what SQLite keeps in sqlite_master for our schema (tables and any
// index it makes for them), as schemaRows() lists it.
const QStringList &expectedSchemaRows()
{
    static const QStringList rows = [] {
        QStringList out;
        sqlite3 *db = nullptr;
        int code = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (code == SQLITE_OK)
            code = sqlite3_exec(db, Schema, nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            schemaRows(db, &out, &code);
        sqlite3_close_v2(db);
        return out;
    }();
    return rows;
}

// The one check of a store file: our tables and nothing else (or none yet),
// intact pages, and a schema version, if there is one, stored as a DWORD: a
// "verze" of another type is not our layout, and discarding the store for
// it would lose everything without a word. SQLITE_OK: usable;
// SQLITE_CORRUPT: damaged or not ours; another code: SQLite could not look.
int checkStore(sqlite3 *db, bool *empty)
{
    int code = SQLITE_OK;
    QStringList rows;
    if (!schemaRows(db, &rows, &code))
        return (code & 0xff) == SQLITE_ERROR ? SQLITE_CORRUPT : code;
    *empty = rows.isEmpty();
    if (!rows.isEmpty() && rows != expectedSchemaRows())
        return SQLITE_CORRUPT;
    {
        Statement check = prepare(db, "PRAGMA quick_check", &code);
        if (code == SQLITE_OK)
            code = sqlite3_step(check.get());
        if (code != SQLITE_ROW)
            return code;
        if (columnText(check.get(), 0) != QLatin1String("ok"))
            return SQLITE_CORRUPT;
    }
    if (rows.isEmpty())
        return SQLITE_OK;
    Statement version = prepare(db, "SELECT type = 4 AND length(data) = 4 FROM reg_value WHERE key = ?1 AND name = ?2",
                                &code);
    if (code != SQLITE_OK)
        return code;
    const QByteArray key = StoreLayout::RootKey.mid(1).toUtf8();
    const QByteArray name = StoreLayout::VersionValue.toUtf8();
    sqlite3_bind_text(version.get(), 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(version.get(), 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    code = sqlite3_step(version.get());
    if (code == SQLITE_DONE)
        return SQLITE_OK;  // no version: an outdated store, which the version check replaces
    if (code != SQLITE_ROW)
        return code;
    return sqlite3_column_int(version.get(), 0) != 0 ? SQLITE_OK : SQLITE_CORRUPT;
}

int configure(sqlite3 *db)
{
    sqlite3_extended_result_codes(db, 1);
    // The store holds a few hundred small rows: a small lookaside pool (fast
    // small allocations) serves it as well as the default 120 KiB one. Only
    // memory, so a refusal changes nothing.
    sqlite3_db_config(db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 512, 32);
    // Before anything is read: a trigger or view planted in the file must not
    // call functions with side effects, and nothing may write the schema or
    // pages behind SQLite's back.
    int code = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Until the file has passed its checks, closing must not checkpoint: that
    // would write a WAL into a damaged file and delete the WAL, which belongs
    // with the file when it is moved aside.
    if (code == SQLITE_OK)
        code = sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_busy_timeout(db, StoreDatabase::BusyTimeoutMs);
    return code;
}

bool isDamagedCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool isBusyCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Makes the missing folders of `folder`, each readable by its owner only.
bool makeFolder(const QString &folder)
{
    QStringList missing;
    QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    for (const QString &level : missing) {
        // mkdir() applies the umask; set the mode again so it is 0700 whatever
        // the umask. A folder made by someone else meanwhile is left as it is.
        if (QDir().mkdir(level, FolderMode))
            QFile::setPermissions(level, FolderMode);
    }
    return QFileInfo(folder).isDir();
}

// Creates an empty store file readable by its owner only.
bool makeFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, FileMode)) {
        file.setPermissions(FileMode);
        return true;
    }
    return QFileInfo::exists(path);  // another copy of the program made it meanwhile
}

// Renames `from` to `to` unless `to` exists; errno says why not.
bool renameNoReplace(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A file system without RENAME_NOREPLACE: link() fails when `to` exists.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    if (::unlink(source.constData()) == 0)
        return true;
    const int error = errno;
    ::unlink(target.constData());
    errno = error;
    return false;
#else
    if (QFileInfo::exists(to)) {
        errno = EEXIST;
        return false;
    }
    errno = 0;
    return QFile::rename(from, to);
#endif
}

} // namespace

// Opening. The file is written only when every check below passes; otherwise
// this run works in memory and says why, once.
void StoreDatabase::open()
{
    m_statements.clear();
    m_db.reset();
    m_inMemory = false;
    const QString folder = QFileInfo(m_filePath).absolutePath();
    QString movedNotice;
    for (int attempt = 0;; ++attempt) {
        QString reason;        // why the file cannot be written; empty while it can
        bool readable = true;  // whether there may be something to copy
        Connection copy;
        int code = SQLITE_OK;
        Verdict verdict = Verdict::Failed;

        if (!makeFolder(folder)) {
            reason = QStringLiteral("jeho složku %1 nelze vytvořit").arg(quotedPath(folder));
            readable = false;
        } else if (!QFileInfo(folder).isWritable()) {
            reason = QStringLiteral("do jeho složky %1 nelze zapisovat").arg(quotedPath(folder));
        } else if (!QFileInfo::exists(m_filePath) && !makeFile(m_filePath)) {
            reason = QStringLiteral("v jeho složce %1 nelze vytvořit soubor").arg(quotedPath(folder));
            readable = false;
        } else if (!QFileInfo(m_filePath).isWritable()) {
            reason = QStringLiteral("soubor je jen pro čtení");
        }

        if (reason.isEmpty()) {
            verdict = openWritable(&code);
            if (verdict == Verdict::Usable) {
                m_recoveryNotice = movedNotice.isEmpty()
                                       ? QString()
                                       : movedNotice + QStringLiteral(" Program začíná s novým, prázdným nastavením.");
                return;
            }
            if (verdict == Verdict::Locked)
                reason = QStringLiteral("právě ho používá jiný program (nejspíš jiná spuštěná kopie Quorvantelu)");
            else if (verdict == Verdict::Failed)
                reason = failureReason(code);
            // Locked: what another program is writing cannot be read either.
            readable = verdict == Verdict::Failed;
        }
        if (readable && verdict != Verdict::Damaged)
            verdict = openReadable(&copy, &code);

        if (verdict == Verdict::Damaged) {
            copy.reset();
            QString target;
            const Moved moved = attempt == 0 ? moveAside(&target) : Moved::No;
            if (moved != Moved::No)
                movedNotice = QStringLiteral("Soubor s nastavením byl poškozený nebo neměl očekávaný obsah. "
                                             "Byl přesunut do %1.")
                                  .arg(quotedPath(target));
            if (moved == Moved::Whole)
                continue;  // start again with a fresh file
            if (moved == Moved::MainOnly)
                reason = QStringLiteral("pomocné soubory poškozeného souboru nelze přesunout");
            else if (attempt == 0)
                reason = QStringLiteral("soubor je poškozený nebo nemá očekávaný obsah a nelze ho přesunout stranou");
            else
                reason = failureReason(SQLITE_CORRUPT);
        }
        openInMemory(reason, copy.get(), movedNotice);
        return;
    }
}

// Opens the file for reading and writing; sets m_db when the store is usable.
StoreDatabase::Verdict StoreDatabase::openWritable(int *code)
{
    const auto classify = [code](int result) {
        *code = result;
        if (isDamagedCode(result))
            return Verdict::Damaged;
        return isBusyCode(result) ? Verdict::Locked : Verdict::Failed;
    };
    sqlite3 *raw = nullptr;
    int result = sqlite3_open_v2(QFile::encodeName(m_filePath).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Connection db(raw);
    if (result == SQLITE_OK)
        result = configure(db.get());
    if (result != SQLITE_OK)
        return classify(result);
    // SQLite falls back to read-only when the file refuses writing.
    if (sqlite3_db_readonly(db.get(), "main") == 1)
        return classify(SQLITE_READONLY);

    bool empty = false;
    result = checkStore(db.get(), &empty);
    if (result != SQLITE_OK)
        return classify(result);
    // WAL keeps a killed writer from damaging the file; FULL syncs each commit,
    // so a committed write survives a power cut too. The pragma answers with
    // the mode in force, which may stay another where WAL is not possible.
    QString mode;
    {
        Statement journal = prepare(db.get(), "PRAGMA journal_mode=WAL", &result);
        if (result == SQLITE_OK)
            result = sqlite3_step(journal.get());
        if (result != SQLITE_ROW)
            return classify(result);
        mode = columnText(journal.get(), 0).toLower();
    }
    result = sqlite3_exec(db.get(), "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        return classify(result);
    if (empty) {
        result = sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_exec(db.get(), Schema, nullptr, nullptr, nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
        if (result != SQLITE_OK) {
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            return classify(result);
        }
    }
    result = sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (result != SQLITE_OK)
        return classify(result);
    m_db = std::move(db);
    m_journalMode = mode;
    *code = SQLITE_OK;
    return Verdict::Usable;
}

// Opens the file read-only and checks it, for a copy in memory.
StoreDatabase::Verdict StoreDatabase::openReadable(Connection *copy, int *code)
{
    const QByteArray uri = "file:" + QFile::encodeName(QFileInfo(m_filePath).absoluteFilePath())
                                         .toPercentEncoding("/");
    // Without a -wal or -journal file the main file holds all that was
    // committed, and nobody is writing: it is read as it lies, without locks,
    // so nothing is created beside it (a read-only connection to a WAL store
    // would leave -wal and -shm files behind, or fail where it cannot make
    // them). Otherwise the journal must be read too, the usual way first.
    const bool journalBeside = QFileInfo::exists(m_filePath + QStringLiteral("-wal"))
                               || QFileInfo::exists(m_filePath + QStringLiteral("-journal"));
    std::vector<const char *> ways{"?immutable=1"};
    if (journalBeside)
        ways.insert(ways.begin(), "");
    for (const char *options : ways) {
        sqlite3 *raw = nullptr;
        int result = sqlite3_open_v2((uri + options).constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                     nullptr);
        Connection db(raw);
        if (result == SQLITE_OK)
            result = configure(db.get());
        bool empty = false;
        if (result == SQLITE_OK)
            result = checkStore(db.get(), &empty);
        *code = result;
        if (result == SQLITE_OK) {
            *copy = std::move(db);
            return Verdict::Usable;
        }
        if (isDamagedCode(result))
            return Verdict::Damaged;
        // Another program is writing: reading past its lock could see half a
        // write.
        if (isBusyCode(result))
            return Verdict::Locked;
    }
    return Verdict::Failed;
}

void StoreDatabase::openInMemory(const QString &reason, sqlite3 *source, const QString &before)
{
    const auto fresh = [this](Connection *db) {
        sqlite3 *raw = nullptr;
        int code = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db->reset(raw);
        if (code == SQLITE_OK)
            code = configure(raw);
        if (code != SQLITE_OK)
            throw failure(code);
    };
    Connection db;
    fresh(&db);
    bool copied = false;
    if (source) {
        if (sqlite3_backup *backup = sqlite3_backup_init(db.get(), "main", source, "main")) {
            const int step = sqlite3_backup_step(backup, -1);
            copied = sqlite3_backup_finish(backup) == SQLITE_OK && step == SQLITE_DONE;
        }
        if (!copied)
            fresh(&db);  // nothing half copied
    }
    // Also after a copy: the file may have held no tables yet.
    const int code = sqlite3_exec(db.get(), Schema, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throw failure(code);
    {
        int result = SQLITE_OK;
        Statement journal = prepare(db.get(), "PRAGMA journal_mode", &result);
        if (result == SQLITE_OK && sqlite3_step(journal.get()) == SQLITE_ROW)
            m_journalMode = columnText(journal.get(), 0).toLower();
    }
    m_db = std::move(db);
    m_inMemory = true;
    const QString notice = QStringLiteral("Soubor s nastavením %1 nelze zapisovat: %2. ")
                               .arg(quotedPath(m_filePath), reason)
                           + (copied ? QStringLiteral("Program pracuje s dosavadním nastavením jen v paměti "
                                                      "a změny v tomto spuštění se neuloží.")
                                     : QStringLiteral("Program začíná s prázdným nastavením jen v paměti "
                                                      "a změny v tomto spuštění se neuloží."));
    m_recoveryNotice = before.isEmpty() ? notice : before + u' ' + notice;
}

StoreDatabase::Moved StoreDatabase::moveAside(QString *target)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = m_filePath + QStringLiteral(".poskozeno-") + stamp;
    for (int n = 1; n <= 1000; ++n) {
        // A name none of whose files exists: an earlier recovery in the same
        // second keeps its files.
        const QString candidate = n == 1 ? base : base + u'-' + QString::number(n);
        bool taken = QFileInfo::exists(candidate);
        for (const char *suffix : SideSuffixes)
            taken = taken || QFileInfo::exists(candidate + QLatin1String(suffix));
        if (taken)
            continue;
        if (!renameNoReplace(m_filePath, candidate)) {
            if (errno == EEXIST)
                continue;  // taken meanwhile by another copy of the program
            return Moved::No;
        }
        *target = candidate;
        // The journal files belong to the damaged file; a fresh store must
        // not pick them up, so they go only with it, and a fresh store is
        // made only if they all went.
        Moved result = Moved::Whole;
        for (const char *suffix : SideSuffixes) {
            const QString side = m_filePath + QLatin1String(suffix);
            if (QFileInfo::exists(side) && !renameNoReplace(side, candidate + QLatin1String(suffix)))
                result = Moved::MainOnly;
        }
        return result;
    }
    return Moved::No;
}

