/*
 * Opens regular files for reading and replaces them whole. On Unix both work on raw descriptors:
 * reading tests the name, opens it, tests the descriptor and hands it to the QFile, while writing
 * resolves links, fills a temporary file and renames it over the target. Elsewhere QFileInfo and
 * QSaveFile do the same jobs. Failures come back as false with a text in reason, taken from errno
 * or from Qt.
 */
#include "utils/regular_file.h"

#include <QFileInfo>
#include <QRandomGenerator>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#else
#include <QSaveFile>
#endif

namespace tessara {
namespace {

const QString not_regular = QStringLiteral("not a regular file");

#if defined(Q_OS_UNIX)
QString system_reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// Why a name that exists and is not a regular file is refused.
QString refusal(mode_t mode)
{
    return S_ISDIR(mode) ? system_reason(EISDIR) : not_regular;
}

/// Where the links of `path` lead (the path itself when it is none).
bool resolve_links(const QString& path, QString& target, QString& reason)
{
    target = path;
    for (int depth = 0;; ++depth) {
        const QFileInfo info(target);
        if (!info.isSymLink()) {
            return true;
        }
        // Depths 0 to 39 each follow one link, so up to 40 are accepted; a loop ends here with
        // ELOOP instead of running forever.
        if (depth == 40) {
            reason = system_reason(ELOOP);
            return false;
        }
        target = info.symLinkTarget();
    }
}

/// A new file of a short name in `folder`, created with `mode` (less the
/// umask); -1 with `reason` when none can be made.
int create_temporary(const QString& folder, mode_t mode, QByteArray& name, QString& reason)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray suffix(8, '\0');
        for (char& c : suffix) {
            // sizeof counts the closing NUL, so 1 is taken off; bounded() excludes its limit,
            // which leaves indexes 0 to 35.
            c = letters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof letters - 1))];
        }
        name = QFile::encodeName(folder) + "/.tessara-" + suffix;
        // O_EXCL makes the call fail when the name is taken, so a file already there is neither
        // opened nor overwritten.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            return fd;
        }
        // Another random name helps only against a name clash; other errors, such as a folder
        // without write permission, end the search at once.
        if (errno != EEXIST) {
            break;
        }
    }
    reason = system_reason(errno);
    return -1;
}
#endif

}  // namespace

bool open_regular_file(QFile& file, QString& reason)
{
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(file.fileName());
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        reason = system_reason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = refusal(st.st_mode);
        return false;
    }
    // Without waiting, should the name have become a FIFO since the test.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = system_reason(errno);
        return false;
    }
    // fstat() asks about the file really opened, whereas the stat() above asked about a name that
    // may lead elsewhere by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = not_regular;
        return false;
    }
    // O_NONBLOCK was wanted for the open alone; it is taken off again so that later reads through
    // the QFile behave as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // On success the QFile owns the descriptor and closes it; on failure it still belongs to this
    // function, which closes it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        reason = file.errorString();
        return false;
    }
    return true;
#else
    if (!QFileInfo(file.fileName()).isFile()) {
        reason = not_regular;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return false;
    }
    return true;
#endif
}

bool replace_regular_file(const QString& path, const QByteArray& bytes, QString& reason)
{
#if defined(Q_OS_UNIX)
    QString target;
    // rename() would replace a link itself, not what it points to, so the links are resolved first
    // and the later steps use the final target.
    if (!resolve_links(path, target, reason)) {
        return false;
    }
    const QByteArray target_name = QFile::encodeName(target);
    struct stat st {};
    const bool exists = ::stat(target_name.constData(), &st) == 0;
    // ENOENT is the one failure let through: it means there is nothing to replace yet, and a new
    // file is made.
    if (!exists && errno != ENOENT) {
        reason = system_reason(errno);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        reason = refusal(st.st_mode);
        return false;
    }
    QByteArray temporary;
    // The target's own folder is used because rename() cannot move a file from one file system to
    // another.
    const int fd = create_temporary(QFileInfo(target).path(), 0666, temporary, reason);
    if (fd < 0) {
        return false;
    }
    // The mask drops the file type and keeps the permission bits: 0100644 gives 0644. fchmod() is
    // not subject to the umask, unlike the mode given to open().
    bool ok = !exists || ::fchmod(fd, st.st_mode & 07777) == 0;
    int error = ok ? 0 : errno;
    qsizetype done = 0;
    // write() may take fewer bytes than asked: of 10 bytes with 4 written, the next round starts
    // at offset 4 and asks for 6. An interrupted call is repeated, and a result of 0 counts as EIO
    // so that the loop cannot spin.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            ok = false;
            reason = system_reason(error) + QStringLiteral(" (%1 of %2 bytes written)").arg(done).arg(bytes.size());
        } else {
            done += n;
        }
    }
    // The bytes must reach the disk before the rename; otherwise a crash could leave the name on a
    // file whose content was never stored.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        reason = system_reason(errno);
    }
    // close() can report a late write error, so it counts as a failure too. It stands first in the
    // condition to run in either case, and an earlier reason is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = system_reason(errno);
    }
    if (ok && ::rename(temporary.constData(), target_name.constData()) != 0) {
        ok = false;
        reason = system_reason(errno);
    }
    if (!ok) {
        if (reason.isEmpty()) {
            reason = system_reason(error);
        }
        ::unlink(temporary.constData());
    }
    return ok;
#else
    QSaveFile file(path);
    // Without buffering, write() passes the bytes on at once, so its result tells how many really
    // went out.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
        return false;
    }
    const qint64 written = file.write(bytes);
    // A failed write() returns -1, which the message shows as 0 bytes; cancelWriting() leaves the
    // old file in place.
    if (written != bytes.size()) {
        reason = file.errorString() +
                 QStringLiteral(" (%1 of %2 bytes written)").arg(qMax<qint64>(written, 0)).arg(bytes.size());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        reason = file.errorString();
        return false;
    }
    return true;
#endif
}

}  // namespace tessara
