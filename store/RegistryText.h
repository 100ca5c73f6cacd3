#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Registry files as text: the registry editor's exports ("Windows Registry
// Editor Version 5.00" in UTF-16LE, "REGEDIT4" in code page 1250) and Wine's
// user.reg ("WINE REGISTRY Version 2"). Only the values under
// HKEY_CURRENT_USER\Software\Quorvantel are kept; the file is outside input,
// so every size is bounded and nothing in it throws or loops.
namespace RegistryText {

// A file larger than this is refused before it is read whole.
inline constexpr qint64 MaxFileBytes = qint64(1024) * 1024;
// A line (continuations joined) longer than this, in characters, is skipped.
inline constexpr qsizetype MaxLineLength = qsizetype(16) * 1024;

enum class Format { Regedit5, Regedit4, Wine };

enum class ValueType {
    String,        // REG_SZ
    ExpandString,  // REG_EXPAND_SZ
    Dword,         // REG_DWORD
    Other,         // any other type (binary, multi-string, ...)
};

struct Value
{
    QString key;   // below Software\Quorvantel, lower case: "" for the root, "jmeno", ...
    QString name;  // as written; "" for the default value "@"
    ValueType type = ValueType::Other;
    QString text;     // String, ExpandString
    quint32 dword = 0;  // Dword
    int line = 0;     // where it starts in the file, from 1

    bool operator==(const Value &) const = default;
};

struct Parsed
{
    QString error;  // Czech; set when the file is not a registry file at all
    Format format = Format::Regedit5;
    QList<Value> values;  // in file order
    int deletions = 0;     // "[-key]" and "name"=- lines, ignored
    int foreignKeys = 0;   // keys outside Software\Quorvantel, ignored
    QStringList problems;  // lines that could not be read, each with its number and why

    bool ok() const { return error.isEmpty(); }
};

// Reads the bytes of a whole file (at most MaxFileBytes; more is an error).
Parsed parse(const QByteArray &bytes);

// Reads the file at `path`, checking its size before reading it.
Parsed parseFile(const QString &path);

// Code page 1250 both ways; a character it lacks becomes "?".
QString fromCp1250(const QByteArray &bytes);
QByteArray toCp1250(const QString &text);

// A "Windows Registry Editor Version 5.00" file: UTF-16LE with BOM, CRLF
// line ends, one section per key in the order given, the values of each key
// in order. Texts with control characters are written as hex(1).
QByteArray writeRegedit5(const QList<Value> &values);

} // namespace RegistryText
