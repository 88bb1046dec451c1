#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QLocalServer;
class QLockFile;
class QThread;

// One client per user and home folder. The first client holds "instance.lock" in the config folder
// (stale only once its process is gone) and listens on a local socket named from that folder and
// the user; a later launch finds the lock held, asks the holder through the socket to bring its
// window forward and ends without reading or writing any kept file.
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
        // made or locked): the start goes on as it would without the guard.
        unguarded,
    };

    static constexpr std::chrono::milliseconds kAnswerLimit{2000};
    static constexpr std::chrono::milliseconds kConnectRetry{50};
    static const QString kLockFileName;

    explicit SingleInstanceGuard(QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // Takes the lock, or asks its holder to come forward and waits at most answerLimit for it to
    // say it has the request. Called once, before the event loop runs and before any kept file is read; it blocks
    // for at most answerLimit.
    Claim claim(std::chrono::milliseconds answerLimit = kAnswerLimit);

    // The local socket's name for a config folder: "tarvio-" and 24 hexadecimal digits of a hash
    // of the folder and the user, so that neither the path nor the user name shows in it.
    static QString serverName(const QString &configDirectory);

Q_SIGNALS:
    // A later launch asked this client to show, raise and activate its window (on the thread the
    // guard lives on).
    void showRequested();

private:
    void listen();

    std::unique_ptr<QLockFile> m_lock;
    QThread *m_thread = nullptr;
    QString m_name;
};

// The holder's side of the socket, on the guard's own thread: answers each later launch at once
// and hands its request on.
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
