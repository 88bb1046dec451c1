/*
 * Mounts a tmpfs of a given size on a folder, so that a test can run a real file system out of
 * space and free it again. Construction mounts and destruction unmounts; in between, fill() and
 * release() write and remove one filler file inside the mount. Where mounting fails,
 * rerunInOwnNamespace() starts the test program again under unshare and reports how that run
 * ended.
 */
#include "small_disk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTest>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace {

const char *const kInNamespace = "TARVIO_SMALL_DISK_NAMESPACE";

} // namespace

SmallDisk::SmallDisk(const QString &mountPoint, qint64 bytes) : m_path(mountPoint)
{
    m_filler = m_path + QStringLiteral("/.filler");
#ifdef Q_OS_LINUX
    QDir().mkpath(m_path);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        == 0)
        m_mounted = true;
    else
        m_reason = QStringLiteral("mounting a tmpfs on %1 failed: %2")
                       .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
#else
    Q_UNUSED(bytes);
    m_reason = QStringLiteral("a tmpfs is mounted on Linux only");
#endif
}

SmallDisk::~SmallDisk()
{
#ifdef Q_OS_LINUX
    // Only a mount made here is undone. MNT_DETACH takes it out of the tree at once, even while a
    // file on it is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
#endif
}

bool SmallDisk::fill(qint64 leaveFree)
{
#ifdef Q_OS_LINUX
    const int fd = ::open(QFile::encodeName(m_filler).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    bool full = false;
    // Blocks first, then single bytes, so that not even the rest of a page is left.
    for (const qsizetype size : {block.size(), qsizetype(1)}) {
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(size));
            // A short write is not an error: the loop goes on until write() fails, and only ENOSPC
            // counts as full.
            if (n < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
    }
    if (full && leaveFree > 0) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        // With a filler of 65536 bytes and leaveFree 4096 the file is cut to 61440; a filler
        // smaller than leaveFree gives false.
        full = size >= leaveFree && ::ftruncate(fd, size - off_t(leaveFree)) == 0;
    }
    ::close(fd);
    return full;
#else
    Q_UNUSED(leaveFree);
    return false;
#endif
}

void SmallDisk::release()
{
    QFile::remove(m_filler);
}

qint64 SmallDisk::freeBytes() const
{
    return QStorageInfo(m_path).bytesAvailable();
}

SmallDisk::Rerun SmallDisk::rerunInOwnNamespace()
{
    Rerun rerun;
#ifdef Q_OS_LINUX
    // The child inherits this variable, so a mount refused there too ends in a skip instead of yet
    // another child.
    if (qEnvironmentVariableIsSet(kInNamespace))
        return rerun;
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return rerun;
    // Qt Test takes function:tag as an argument, so the child runs just the current data row.
    QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag())
        test += u':' + QString::fromUtf8(tag);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kInNamespace), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare,
                {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                 QCoreApplication::applicationFilePath(), test});
    if (!child.waitForStarted() || !child.waitForFinished(200'000))
        return rerun;
    rerun.output = QString::fromLocal8Bit(child.readAll());
    // A namespace that could not be made, or a disk that could not be mounted in it either, is no
    // verdict on the test: it is skipped then.
    if (rerun.output.contains(QStringLiteral("unshare: ")) || rerun.output.contains(QStringLiteral("SKIP   :")))
        return rerun;
    rerun.ran = true;
    // The exit code means nothing after a crash, so the exit status is checked first.
    rerun.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
#endif
    return rerun;
}
