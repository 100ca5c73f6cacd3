#pragma once

#include "core/AlarmSound.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// One version of a file on disk. Rewriting the file changes its size or
// times; saving a new file over it by rename changes the inode.
struct FileStamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// A regular file opened for reading without ever waiting: a FIFO without a
// writer, a terminal or a device would block a plain open() or read(), so
// anything but a regular file is refused, and the check is made on the open
// descriptor itself (fstat), so what is read afterwards is what was checked.
// The descriptor is closed with the object.
class RegularFile
{
public:
    explicit RegularFile(const QString &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // Valid while open: the version that was opened.
    const FileStamp &stamp() const { return m_stamp; }
    // Why the file is not open (for the log, not for the user).
    const QString &error() const { return m_error; }

private:
    int m_fd = -1;
    FileStamp m_stamp;
    QString m_error;
};

// True when `path` names a regular file (directly or through symlinks) that
// can be opened for reading. Never blocks: FIFOs, devices and directories
// are false, and so are a missing file and an empty path.
bool isRegularFile(const QString &path);

// The stamp of the regular file at `path`, or nothing when there is none.
// As cheap and non-blocking as isRegularFile().
std::optional<FileStamp> regularFileStamp(const QString &path);

// Whether `path` can be played as the alarm's own sound: Readable as
// isRegularFile(); Unreadable when a regular file is there (or its folder
// cannot be searched) but reading is refused; Folder, Fifo or Device for
// what is there but not a regular file; Missing otherwise. Never blocks.
SoundFileState soundFileState(const QString &path);
