#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class KernelFileLock;
class QLocalServer;
class QThread;

// One client per user and home folder. The first client holds the system's lock on
// "instance.lock" in the config folder (dropped by the system however the process ends; the file
// stays and its content means nothing) and listens on a local socket in a folder only the user can
// reach; a later launch finds the lock held, asks the holder through the socket to bring its window
// forward and ends without reading or writing any kept file. Only an answer from a process of the
// same user is believed.
class SingleInstanceGuard final : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        // This process is the client of the home folder; showRequested tells of later launches.
        holder,
        // Another client holds the folder and has taken the call to bring its window forward.
        handedOver,
        // Another client holds the folder but did not answer in time.
        noAnswer,
        // No lock could be taken or asked about (no home folder, a config folder that cannot be
        // made, a lock file that cannot be opened: a full disk that cannot make it, a folder in its
        // place, a folder that cannot be written): the start goes on as it would without the guard,
        // with a warning in the log.
        unguarded,
    };

    static constexpr std::chrono::milliseconds kAnswerLimit{2000};
    static constexpr std::chrono::milliseconds kConnectRetry{50};
    static const QString kLockFileName;

    explicit SingleInstanceGuard(QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // Takes the lock, or asks its holder to come forward and waits at most answerLimit for it to
    // say it has the request; a holder that lets go of the lock meanwhile leaves the folder to this
    // launch. Called once, before the event loop runs and before any kept file is read; it blocks
    // for at most answerLimit.
    Claim claim(std::chrono::milliseconds answerLimit = kAnswerLimit);

    // The local socket's name for a config folder: "tarvio-" and 24 hexadecimal digits of a hash
    // of the folder's canonical path and the user, so that neither the path nor the user name shows
    // in it, and every spelling of the folder (a trailing slash, a link) gives the same name.
    static QString serverName(const QString &configDirectory);
    // Where the holder of a config folder listens, its folder made when missing: on Unix
    // "$XDG_RUNTIME_DIR/<serverName>" when that folder is the user's alone, else "run/instance" in
    // the config folder (a folder of the user's alone, made 0700), else a 0700 folder
    // "tarvio-<uid>" of the user's own in the temporary folder; each only where the path fits a
    // socket address. Empty when there is no such place. On Windows the pipe's serverName.
    static QString socketPath(const QString &configDirectory);

Q_SIGNALS:
    // A later launch asked this client to show, raise and activate its window (on the thread the
    // guard lives on).
    void showRequested();

private:
    void listen();

    std::unique_ptr<KernelFileLock> m_lock;
    QThread *m_thread = nullptr;
    QString m_configDirectory;
};

// The holder's side of the socket, on the guard's own thread: answers each later launch of the same
// user at once and hands its request on.
class InstanceListener final : public QObject
{
    Q_OBJECT
public:
    explicit InstanceListener(QObject *parent = nullptr);
    bool listen(const QString &name);

Q_SIGNALS:
    void showRequested();

private:
    void answer();

    QLocalServer *m_server = nullptr;
};
