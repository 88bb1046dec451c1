#pragma once

#include <QString>

// A small file system for one test: a tmpfs of the given size mounted on a folder (made when
// missing), so that the test can fill it up as a full home disk is, and free it again. Mounting
// needs root (the test machines run the suite as root); where mounting is refused, the test runs
// again in a user and mount namespace of its own (the "unshare" program), else it is skipped:
//
//   TestHome home;
//   SMALL_DISK_OR_SKIP(disk, home.configDir(), 64 * 1024);
//
// Linux only; elsewhere the disk is never mounted and the test is skipped.
class SmallDisk
{
public:
    SmallDisk(const QString &mountPoint, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // Why it is not mounted.
    QString reason() const { return m_reason; }
    QString path() const { return m_path; }

    // Fills the disk: one filler file grows until the system answers "no space left on device",
    // then gives back leaveFree bytes (whole pages), so that a later write fits only in part.
    // False when it never did.
    bool fill(qint64 leaveFree = 0);
    // Removes the filler.
    void release();
    qint64 freeBytes() const;

    // Runs the current test function (and data row) again in a user and mount namespace of its own,
    // where mounting is allowed; ran is false when it cannot (no "unshare", or already inside one).
    struct Rerun
    {
        bool ran = false;
        bool passed = false;
        QString output;
    };
    static Rerun rerunInOwnNamespace();

private:
    QString m_path;
    QString m_filler;
    bool m_mounted = false;
    QString m_reason;
};

// Declares `disk` mounted at mountPoint; when it cannot be mounted, runs the test again in its own
// namespace (and returns with that run's verdict), or skips it with the reason.
#define SMALL_DISK_OR_SKIP(disk, mountPoint, bytes)                                                                    \
    SmallDisk disk((mountPoint), (bytes));                                                                             \
    if (!disk.mounted()) {                                                                                             \
        const SmallDisk::Rerun rerun_ = SmallDisk::rerunInOwnNamespace();                                              \
        if (rerun_.ran) {                                                                                              \
            QVERIFY2(rerun_.passed, qPrintable(rerun_.output));                                                        \
            return;                                                                                                    \
        }                                                                                                              \
        QSKIP(qPrintable(QStringLiteral("no small disk to fill: ") + disk.reason()));                                  \
    }
