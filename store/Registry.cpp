/*
 * Offers a registry-like tree of keys and typed values on top of two SQL tables, reg_key and
 * reg_value. Paths are stored without a leading backslash, and the empty path is the root, which
 * has no row of its own. There are two families of methods: the capitalised ones work on the
 * current key set by OpenKey(), while the lower-case ones take a full key path and neither use nor
 * change that key. Reads of the first family throw on a missing or mistyped value; those of the
 * second return nullopt and can explain why. Value writes of both families meet in writeRawAt().
 */
#include "store/Registry.h"

#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"

#include <QStringList>
#include <QtEndian>

namespace {

// Every key from the top down to `key`: "a", "a\b", "a\b\c".
QStringList keyAndAncestors(const QString &key)
{
    // The root gives an empty list, so insertKeys() adds no row for it.
    QStringList paths;
    qsizetype from = 0;
    while (true) {
        const qsizetype slash = key.indexOf(QLatin1Char('\\'), from);
        if (slash < 0)
            break;
        paths.append(key.left(slash));
        from = slash + 1;
    }
    if (!key.isEmpty())
        paths.append(key);
    return paths;
}

// Parents are inserted before their children, and rows that are already there are left alone, so
// it can be called for a key that exists in part or in full.
void insertKeys(StoreDatabase &database, const QString &key)
{
    for (const QString &path : keyAndAncestors(key))
        SqlStatement(database, "INSERT OR IGNORE INTO reg_key (path) VALUES (?1)").bind(1, path).run();
}

const char *typeName(RegType type)
{
    switch (type) {
    case RegType::Sz: return "REG_SZ";
    case RegType::ExpandSz: return "REG_EXPAND_SZ";
    case RegType::Binary: return "REG_BINARY";
    case RegType::Dword: return "REG_DWORD";
    // The type is cast from whatever number the row holds, so values outside the enumerators do
    // arrive here.
    default: return "neznámého typu";
    }
}

} // namespace

Registry::Registry(StoreDatabase &database) : m_database(database) {}

Registry::~Registry() = default;

// A path with a leading backslash starts at the root, any other at the current key. With "a\b"
// open, "c" gives "a\b\c", "\c" gives "c" and an empty path gives "a\b". Empty parts are dropped,
// so doubled or trailing backslashes make no difference.
QString Registry::resolve(const QString &path) const
{
    const bool absolute = path.startsWith(QLatin1Char('\\'));
    // An empty current key is tested apart because splitting an empty string gives one empty part,
    // which would put a backslash in front of the result.
    QStringList parts = absolute || !m_hasCurrentKey || m_currentKey.isEmpty()
                            ? QStringList()
                            : m_currentKey.split(QLatin1Char('\\'));
    for (const QString &part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts.append(part);
    return parts.join(QLatin1Char('\\'));
}

bool Registry::keyRowExists(const QString &key)
{
    if (key.isEmpty())
        return true;  // the user's root always exists
    SqlStatement query(m_database, "SELECT 1 FROM reg_key WHERE path = ?1");
    return query.bind(1, key).next();
}

bool Registry::KeyExists(const QString &path)
{
    return keyRowExists(resolve(path));
}

// When the key is missing and `create` is false, the previously open key stays current, so a
// caller that ignores the result would go on working in that one.
bool Registry::OpenKey(const QString &path, bool create)
{
    const QString key = resolve(path);
    if (!keyRowExists(key)) {
        if (!create)
            return false;
        // Writing only when the key is missing keeps a click to one commit.
        SqlTransaction transaction(m_database);
        // Creates the missing parents as well, so opening "a\b\c" for creation leaves rows for "a"
        // and "a\b" too.
        insertKeys(m_database, key);
        transaction.commit();
    }
    m_currentKey = key;
    m_hasCurrentKey = true;
    return true;
}

void Registry::CloseKey()
{
    // The flag is needed beside the text, since an open root also has an empty m_currentKey.
    // CurrentPath() shows the difference: "\" for the root, an empty string for no key.
    m_currentKey.clear();
    m_hasCurrentKey = false;
}

QString Registry::CurrentPath() const
{
    return m_hasCurrentKey ? QLatin1Char('\\') + m_currentKey : QString();
}

bool Registry::ValueExists(const QString &name)
{
    bool found = false;
    readValue(name, &found);
    return found;
}

// Counts the stored bytes, including the NUL that ends a string: "abc" has size 4. No open key and
// no such value both give -1.
qint64 Registry::ValueSize(const QString &name)
{
    if (!m_hasCurrentKey)
        return -1;
    SqlStatement query(m_database, "SELECT length(data) FROM reg_value WHERE key = ?1 AND name = ?2");
    query.bind(1, m_currentKey).bind(2, name);
    return query.next() ? query.integer(0) : -1;
}

// `found` must not be null. It tells a missing value from a stored one with empty data, which the
// returned Value alone would not show.
Registry::Value Registry::readValue(const QString &name, bool *found)
{
    *found = false;
    if (!m_hasCurrentKey)
        return {};
    SqlStatement query(m_database, "SELECT type, data FROM reg_value WHERE key = ?1 AND name = ?2");
    query.bind(1, m_currentKey).bind(2, name);
    if (!query.next())
        return {};
    *found = true;
    return Value{static_cast<RegType>(query.integer(0)), query.blob(1)};
}

// Throws the same error kind for a missing value as for a wrong type; only the message differs.
Registry::Value Registry::readTyped(const QString &name, std::initializer_list<RegType> accepted,
                                    const char *wanted)
{
    bool found = false;
    Value value = readValue(name, &found);
    if (!found)
        throw StoreError(StoreError::Kind::WrongType,
                         QStringLiteral("Hodnota „%1“ v klíči „%2“ neexistuje.").arg(name, CurrentPath()));
    const bool typeOk = std::find(accepted.begin(), accepted.end(), value.type) != accepted.end();
    // ReadInteger() converts four bytes without looking at the length, so an integer value of any
    // other size has to be refused here.
    const bool sizeOk = value.type != RegType::Dword || value.data.size() == 4;
    if (!typeOk || !sizeOk)
        throw StoreError(StoreError::Kind::WrongType,
                         QStringLiteral("Hodnota „%1“ v klíči „%2“ má nesprávný datový typ "
                                        "(čekán %3, uložen %4).")
                             .arg(name, CurrentPath(), QString::fromUtf8(wanted),
                                  QString::fromUtf8(typeName(value.type))));
    return value;
}

qint32 Registry::ReadInteger(const QString &name)
{
    const Value value = readTyped(name, {RegType::Dword}, "REG_DWORD");
    return qFromLittleEndian<qint32>(value.data.constData());
}

bool Registry::ReadBool(const QString &name)
{
    return ReadInteger(name) != 0;
}

QString Registry::ReadString(const QString &name)
{
    const Value value = readTyped(name, {RegType::Sz, RegType::ExpandSz}, "REG_SZ");
    const qsizetype end = value.data.indexOf('\0');
    return QString::fromUtf8(end < 0 ? value.data : value.data.left(end));
}

void Registry::requireCurrentKey(const QString &name) const
{
    if (!m_hasCurrentKey)
        throw StoreError(StoreError::Kind::Unavailable,
                         QStringLiteral("Hodnotu „%1“ nelze zapsat: není otevřen žádný klíč.").arg(name));
}

void Registry::WriteRaw(const QString &name, RegType type, const QByteArray &data)
{
    requireCurrentKey(name);
    writeRawAt(m_currentKey, name, type, data);
}

// Inside a caller's transaction the commit here does not stand alone, which is how
// HistoryStore::append() writes many values as one unit.
void Registry::writeRawAt(const QString &key, const QString &name, RegType type, const QByteArray &data)
{
    // The key rows are written again in the same transaction, so a value never
    // lands in a key that another copy of the program deleted meanwhile.
    SqlTransaction transaction(m_database);
    insertKeys(m_database, key);
    SqlStatement(m_database, "INSERT OR REPLACE INTO reg_value (key, name, type, data) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, key)
        .bind(2, name)
        .bind(3, qint64(type))
        .bind(4, data)
        .run();
    transaction.commit();
}

// Brings a path to the form the rows use, without regard to the current key: "\a\b" and "a\b\"
// both become "a\b". This is the difference from resolve(), which may start at the open key.
QString Registry::absoluteKey(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Nullopt has two meanings. For a missing value `problem` is left untouched; for one that is too
// long or of the wrong type it receives the message, if it is not null. Callers that need to tell
// these apart should pass in an empty string.
std::optional<Registry::Value> Registry::readBounded(const QString &key, const QString &name, RegType wanted,
                                                     qint64 maxBytes, QString *problem)
{
    // The data only when it is within the bound: a huge value never reaches
    // memory.
    SqlStatement query(m_database, "SELECT type, length(data), CASE WHEN length(data) <= ?3 THEN data END "
                                   "FROM reg_value WHERE key = ?1 AND name = ?2");
    query.bind(1, key).bind(2, name).bind(3, maxBytes);
    if (!query.next())
        return std::nullopt;
    const Value value{static_cast<RegType>(query.integer(0)), query.blob(2)};
    const QString where = QLatin1Char('\\') + key;
    const auto refuse = [problem](const QString &why) -> std::optional<Value> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    // The length is checked before the type, because for an overlong value the query returned NULL
    // instead of the data. The limit in the message is in whole KiB: 8192 bytes show as 8.
    if (query.integer(1) > maxBytes)
        return refuse(QStringLiteral("Hodnota „%1“ v klíči „%2“ je delší než %3 KiB.")
                          .arg(name, where)
                          .arg(maxBytes / 1024));
    // Expandable strings count as strings, but only in that direction: a caller asking for
    // ExpandSz does not get a plain Sz.
    const bool typeOk = value.type == wanted || (wanted == RegType::Sz && value.type == RegType::ExpandSz);
    if (!typeOk || (value.type == RegType::Dword && value.data.size() != 4))
        return refuse(QStringLiteral("Hodnota „%1“ v klíči „%2“ má nesprávný datový typ (čekán %3, uložen %4).")
                          .arg(name, where, QString::fromUtf8(typeName(wanted)),
                               QString::fromUtf8(typeName(value.type))));
    return value;
}

std::optional<qint32> Registry::readInteger(const QString &key, const QString &name, QString *problem,
                                            qint64 maxBytes)
{
    const std::optional<Value> value = readBounded(absoluteKey(key), name, RegType::Dword, maxBytes, problem);
    if (!value)
        return std::nullopt;
    // readBounded() let the value through only with exactly four bytes, which this conversion
    // relies on.
    return qFromLittleEndian<qint32>(value->data.constData());
}

std::optional<QString> Registry::readString(const QString &key, const QString &name, QString *problem,
                                            qint64 maxBytes)
{
    const std::optional<Value> value = readBounded(absoluteKey(key), name, RegType::Sz, maxBytes, problem);
    if (!value)
        return std::nullopt;
    // Only the text before the first NUL counts; a value stored without one is taken whole.
    const qsizetype end = value->data.indexOf('\0');
    return QString::fromUtf8(end < 0 ? value->data : value->data.left(end));
}

void Registry::writeInteger(const QString &key, const QString &name, qint32 value)
{
    // The buffer needs no initial content, since the conversion fills all four bytes. The order is
    // fixed as little-endian on every machine: 1 is stored as 01 00 00 00.
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(value, data.data());
    writeRawAt(absoluteKey(key), name, RegType::Dword, data);
}

// An empty text is stored as a single NUL, so it reads back as an empty string and not as nullopt.
// Text with a NUL inside would come back only up to that point.
void Registry::writeString(const QString &key, const QString &name, const QString &text)
{
    QByteArray data = text.toUtf8();
    data.append('\0');
    writeRawAt(absoluteKey(key), name, RegType::Sz, data);
}

bool Registry::deleteValue(const QString &key, const QString &name)
{
    return deleteValueAt(absoluteKey(key), name);
}

void Registry::WriteInteger(const QString &name, qint32 value)
{
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(value, data.data());
    WriteRaw(name, RegType::Dword, data);
}

void Registry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void Registry::WriteString(const QString &name, const QString &text)
{
    QByteArray data = text.toUtf8();
    data.append('\0');
    WriteRaw(name, RegType::Sz, data);
}

// Without an open key this returns false, whereas the Write methods throw in that case.
bool Registry::DeleteValue(const QString &name)
{
    return m_hasCurrentKey && deleteValueAt(m_currentKey, name);
}

// The result tells whether a row was really removed; deleting a missing value is not an error.
bool Registry::deleteValueAt(const QString &key, const QString &name)
{
    SqlStatement statement(m_database, "DELETE FROM reg_value WHERE key = ?1 AND name = ?2");
    statement.bind(1, key).bind(2, name).run();
    return statement.changes() > 0;
}

// Deletes the key, the keys below it and the values of them all in one transaction. If the current
// key is among them it stays current, and the next write to it creates its key rows again.
bool Registry::DeleteKey(const QString &path)
{
    const QString key = resolve(path);
    if (key.isEmpty())
        return false;  // the user's root itself cannot be deleted
    // The closing backslash limits the match to real descendants: deleting "a\b" also takes
    // "a\b\c" but leaves "a\bc". Comparing a prefix with substr() instead of LIKE keeps "%" and
    // "_" in key names as ordinary characters.
    const QString below = key + QLatin1Char('\\');
    SqlTransaction transaction(m_database);
    SqlStatement values(m_database, "DELETE FROM reg_value WHERE key = ?1 "
                                    "OR substr(key, 1, ?3) = ?2 COLLATE NOCASE");
    values.bind(1, key).bind(2, below).bind(3, qint64(below.size())).run();
    SqlStatement keys(m_database, "DELETE FROM reg_key WHERE path = ?1 "
                                  "OR substr(path, 1, ?3) = ?2 COLLATE NOCASE");
    keys.bind(1, key).bind(2, below).bind(3, qint64(below.size())).run();
    // Only key rows decide the result, not how many values went with them.
    const bool existed = keys.changes() > 0;
    transaction.commit();
    return existed;
}
