#include "core/platform/kernel_file_lock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A holder that lets go removes the file it made; a try that locked the file just as it went
// opens the new one. A few rounds are enough for any real interleaving.
constexpr int kRounds = 8;

} // namespace

KernelFileLock::KernelFileLock(QString path) : m_path(std::move(path))
{ }

KernelFileLock::~KernelFileLock()
{
    close();
}

bool KernelFileLock::isLocked() const
{
    return m_locked;
}

void KernelFileLock::unlock()
{
    close();
}

QString KernelFileLock::errorString() const
{
    return qt_error_string(m_error);
}

#ifdef Q_OS_WIN

namespace {

bool sameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION x{};
    BY_HANDLE_FILE_INFORMATION y{};
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y)
        && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh
        && x.nFileIndexLow == y.nFileIndexLow;
}

HANDLE openExisting(const wchar_t *path, DWORD access)
{
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

KernelFileLock::Result KernelFileLock::tryLock()
{
    if (m_locked)
        return Result::taken;
    const std::wstring native = m_path.toStdWString();
    for (int round = 0; round < kRounds; ++round) {
        close();
        // Every other opener is let in: only the lock below keeps a second holder out.
        HANDLE handle =
            CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        bool made = handle != INVALID_HANDLE_VALUE;
        if (!made && GetLastError() == ERROR_FILE_EXISTS)
            handle = openExisting(native.c_str(), GENERIC_READ);
        if (handle == INVALID_HANDLE_VALUE) {
            m_error = int(GetLastError());
            if (m_error == ERROR_FILE_NOT_FOUND)
                continue;
            return Result::cannotOpen;
        }
        OVERLAPPED at{};
        if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            const DWORD code = GetLastError();
            CloseHandle(handle);
            if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
                return Result::heldElsewhere;
            m_error = int(code);
            return Result::cannotOpen;
        }
        HANDLE now = openExisting(native.c_str(), 0);
        const bool stillThere = now != INVALID_HANDLE_VALUE && sameFile(handle, now);
        if (now != INVALID_HANDLE_VALUE)
            CloseHandle(now);
        if (!stillThere) {
            CloseHandle(handle);
            continue;
        }
        m_handle = handle;
        m_locked = true;
        m_madeIt = made;
        return Result::taken;
    }
    m_error = int(ERROR_SHARING_VIOLATION);
    return Result::cannotOpen;
}

void KernelFileLock::unlockAndRemoveOwnFile()
{
    if (m_locked && m_madeIt) {
        const std::wstring native = m_path.toStdWString();
        HANDLE now = openExisting(native.c_str(), 0);
        const bool same = now != INVALID_HANDLE_VALUE && sameFile(static_cast<HANDLE>(m_handle), now);
        if (now != INVALID_HANDLE_VALUE)
            CloseHandle(now);
        if (same)
            DeleteFileW(native.c_str());
    }
    close();
}

void KernelFileLock::close()
{
    if (m_handle) {
        // Closing the handle lets go of its lock.
        CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
    }
    m_locked = false;
    m_madeIt = false;
}

#else

namespace {

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

KernelFileLock::Result KernelFileLock::tryLock()
{
    if (m_locked)
        return Result::taken;
    const QByteArray native = QFile::encodeName(m_path);
    // Read-only is enough for flock; O_NONBLOCK keeps a pipe put in its place from blocking the open.
    constexpr int kOpen = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    for (int round = 0; round < kRounds; ++round) {
        close();
        bool made = true;
        int fd = ::open(native.constData(), kOpen | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::open(native.constData(), kOpen);
            if (fd < 0 && errno == ENOENT)
                continue;
        }
        if (fd < 0) {
            m_error = errno;
            return Result::cannotOpen;
        }
        struct stat opened = {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            m_error = S_ISDIR(opened.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            return Result::cannotOpen;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK)
                return Result::heldElsewhere;
            if (code == EINTR)
                continue;
            m_error = code;
            return Result::cannotOpen;
        }
        // The path must still name the file locked: a holder that let go may have removed it.
        struct stat now = {};
        if (::lstat(native.constData(), &now) != 0 || !sameFile(now, opened)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_locked = true;
        m_madeIt = made;
        return Result::taken;
    }
    m_error = EAGAIN;
    return Result::cannotOpen;
}

void KernelFileLock::unlockAndRemoveOwnFile()
{
    if (m_locked && m_madeIt) {
        // Removed while still held, so that no one takes the file as it goes.
        const QByteArray native = QFile::encodeName(m_path);
        struct stat held = {};
        struct stat now = {};
        if (::fstat(m_fd, &held) == 0 && ::lstat(native.constData(), &now) == 0 && sameFile(held, now))
            ::unlink(native.constData());
    }
    close();
}

void KernelFileLock::close()
{
    if (m_fd >= 0) {
        // Closing the only descriptor of this open file lets go of its lock.
        ::close(m_fd);
        m_fd = -1;
    }
    m_locked = false;
    m_madeIt = false;
}

#endif
