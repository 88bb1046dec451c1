#pragma once

#include <QString>

// An exclusive lock that the operating system holds on an open file for this process, and drops
// however the process ends: a kill, a crash or a power cut leaves nothing that counts as held. It
// is taken and let go without writing anything (the file is made when missing, and its content
// means nothing), so a full disk neither keeps it from being taken nor from being given up.
//
// Unix: flock() on a descriptor of the file's own, opened with close-on-exec so that no program
// started meanwhile inherits it. The lock belongs to that open file, not to the process as a whole
// as fcntl's do, so another descriptor of the same file opened and closed elsewhere in the program
// leaves it alone. Windows: LockFileEx on a handle of the file's own.
class KernelFileLock
{
public:
    enum class Result {
        // This object holds the lock now.
        taken,
        // A live process (this one through another object, or another) holds it.
        heldElsewhere,
        // The file could not be opened or is no plain file (a folder or a link in its place, a
        // folder where it cannot be made): nothing can be said of who holds it.
        cannotOpen,
    };

    explicit KernelFileLock(QString path);
    ~KernelFileLock();
    KernelFileLock(const KernelFileLock &) = delete;
    KernelFileLock &operator=(const KernelFileLock &) = delete;

    // Tries once, without waiting. Taking a lock already held by this object is taken again.
    Result tryLock();
    bool isLocked() const;
    // Lets go of the lock; the file stays.
    void unlock();
    // Lets go of the lock and removes the file, when this object made it and the path still names
    // that very file: a file that was there before it is never removed. A later tryLock of another
    // object that had opened the file before it went sees that it is gone and takes a new one.
    void unlockAndRemoveOwnFile();

    QString path() const { return m_path; }
    // The system's error of the last cannotOpen (errno on Unix), and its text.
    int error() const { return m_error; }
    QString errorString() const;

private:
    void close();

    QString m_path;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    bool m_locked = false;
    bool m_madeIt = false;
    int m_error = 0;
};
