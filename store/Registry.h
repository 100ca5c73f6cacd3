#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class StoreDatabase;

// Data types of stored values, numbered as the Windows registry numbers them.
enum class RegType : int {
    None = 0,
    Sz = 1,        // text followed by one zero byte
    ExpandSz = 2,  // as Sz; readable as text
    Binary = 3,
    Dword = 4,     // 4 bytes, little-endian
};

// A registry-style view of the store for one operation: a tree of keys named
// by paths such as "\Software\Quorvantel\zabit", each holding typed values.
// Paths starting with "\" are absolute; others are relative to the current
// key. Key and value names compare without regard to case.
//
// Reading a value of another type, and any failure of the store itself,
// throws StoreError. A missing key or value is not an error: OpenKey and the
// Exists/Delete calls report it by their result.
//
// The lower-case calls name their key themselves (an absolute path) and
// neither use nor change the current key.
class Registry
{
public:
    // Longest value the keyed reads take by default.
    static constexpr qint64 MaxValueBytes = qint64(64) * 1024;

    explicit Registry(StoreDatabase &database);

    // A value of `key`, or nothing when it is absent. A value of another type
    // or longer than `maxBytes` reads as absent too, and `problem` (when
    // given) receives a Czech line saying why; only a failure of the store
    // itself throws.
    std::optional<qint32> readInteger(const QString &key, const QString &name, QString *problem = nullptr,
                                      qint64 maxBytes = MaxValueBytes);
    std::optional<QString> readString(const QString &key, const QString &name, QString *problem = nullptr,
                                      qint64 maxBytes = MaxValueBytes);
    // Write `key`'s value, creating the key (and those above it).
    void writeInteger(const QString &key, const QString &name, qint32 value);
    void writeString(const QString &key, const QString &name, const QString &text);
    // True when the value existed.
    bool deleteValue(const QString &key, const QString &name);

    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    bool KeyExists(const QString &path);
    bool OpenKey(const QString &path, bool create);
    void CloseKey();
    QString CurrentPath() const;  // "\..." of the current key, empty if none

    bool ValueExists(const QString &name);
    // Bytes of the stored value's data; -1 when it does not exist.
    qint64 ValueSize(const QString &name);
    qint32 ReadInteger(const QString &name);
    bool ReadBool(const QString &name);
    QString ReadString(const QString &name);
    void WriteInteger(const QString &name, qint32 value);
    void WriteBool(const QString &name, bool value);
    void WriteString(const QString &name, const QString &text);
    bool DeleteValue(const QString &name);
    bool DeleteKey(const QString &path);

    StoreDatabase &database() { return m_database; }

    // Raw access, for tests that plant values of any type and size.
    void WriteRaw(const QString &name, RegType type, const QByteArray &data);

private:
    struct Value
    {
        RegType type = RegType::None;
        QByteArray data;
    };
    QString resolve(const QString &path) const;
    static QString absoluteKey(const QString &path);
    // A value of the normalised `key` no longer than `maxBytes`, checked
    // against the accepted types; nothing with `problem` set otherwise.
    std::optional<Value> readBounded(const QString &key, const QString &name, RegType wanted, qint64 maxBytes,
                                     QString *problem);
    void writeRawAt(const QString &key, const QString &name, RegType type, const QByteArray &data);
    bool deleteValueAt(const QString &key, const QString &name);
    bool keyRowExists(const QString &key);
    Value readValue(const QString &name, bool *found);
    Value readTyped(const QString &name, std::initializer_list<RegType> accepted, const char *typeName);
    void requireCurrentKey(const QString &name) const;

    StoreDatabase &m_database;
    QString m_currentKey;  // normalised: no leading "\", components joined by "\"
    bool m_hasCurrentKey = false;
};
