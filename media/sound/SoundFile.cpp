/*
 * Opens sound files without blocking and tells versions of a file apart. RegularFile does the
 * checking: it stats the path, opens it, then checks the descriptor and takes the stamp from that
 * same descriptor. The free functions build on it, and soundFileState() looks at the path again
 * only when the open failed, to find out why.
 */
#include "media/sound/SoundFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileStamp stampOf(const struct stat &info)
{
    FileStamp stamp;
    stamp.size = qint64(info.st_size);
    // Seconds are widened before multiplying; 2 s and 5 ns become 2000000005.
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    stamp.inode = quint64(info.st_ino);
    stamp.device = quint64(info.st_dev);
    return stamp;
}

QString notRegular(const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

} // namespace

RegularFile::RegularFile(const QString &path)
{
    // The system calls stop at the first NUL, so a name with one inside would reach a different,
    // shorter path.
    if (path.isEmpty() || path.contains(QChar(u'\0'))) {
        m_error = QStringLiteral("no file name");
        return;
    }
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening, so a device is never opened at all (opening
    // one can have effects of its own, and opening a FIFO would wake up a
    // writer waiting for a reader). The descriptor is checked again below:
    // the path may have changed in between.
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        m_error = qt_error_string(errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        m_error = notRegular(info);
        return;
    }
    int fd;
    do {
        // O_NONBLOCK matters if the path has become a FIFO since the stat: the open then returns
        // at once instead of waiting for a writer. A signal may interrupt the open, hence the
        // retry.
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = qt_error_string(errno);
        return;
    }
    if (::fstat(fd, &info) != 0) {
        // The error text is taken before close(), which may overwrite errno.
        m_error = qt_error_string(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        m_error = notRegular(info);
        ::close(fd);
        return;
    }
    // Set only after every check has passed, so an open object has a valid stamp; the failure
    // paths above close the descriptor themselves.
    m_fd = fd;
    m_stamp = stampOf(info);
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool isRegularFile(const QString &path)
{
    return RegularFile(path).isOpen();
}

std::optional<FileStamp> regularFileStamp(const QString &path)
{
    const RegularFile file(path);
    if (!file.isOpen())
        return std::nullopt;
    return file.stamp();
}

SoundFileState soundFileState(const QString &path)
{
    if (isRegularFile(path))
        return SoundFileState::Readable;
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return SoundFileState::Missing;
    struct stat info;
    // EACCES here means a folder on the way cannot be searched, not that the file itself refuses
    // reading.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == EACCES ? SoundFileState::Unreadable : SoundFileState::Missing;
    // A regular file is there, yet opening it failed above.
    if (S_ISREG(info.st_mode))
        return SoundFileState::Unreadable;
    if (S_ISDIR(info.st_mode))
        return SoundFileState::Folder;
    if (S_ISFIFO(info.st_mode))
        return SoundFileState::Fifo;
    // Takes whatever is left, sockets as well as character and block devices.
    return SoundFileState::Device;
}
