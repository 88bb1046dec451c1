#include "core/platform/single_instance_guard.h"

#include "core/storage/desktop_app_paths.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
Q_LOGGING_CATEGORY(lcInstance, "tarvio.instance")

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kTakenAnswer = QByteArrayLiteral("taken\n");
// A request is one short line; a peer that sends more is not one of ours.
constexpr qint64 kLongestRequest = 64;

QString userKey()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

// Asks the holder once; true when it answered that it has the request.
bool askHolder(const QString &name, QDeadlineTimer deadline)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray answer;
    while (!deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.readAll();
        if (answer.contains('\n'))
            return answer.startsWith(kTakenAnswer);
    }
    return false;
}

} // namespace

const QString SingleInstanceGuard::kLockFileName = QStringLiteral("instance.lock");

SingleInstanceGuard::SingleInstanceGuard(QObject *parent) : QObject(parent)
{ }

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

QString SingleInstanceGuard::serverName(const QString &configDirectory)
{
    const QByteArray key = (configDirectory + u'\n' + userKey()).toUtf8();
    const QByteArray hex = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("tarvio-") + QString::fromLatin1(hex);
}

SingleInstanceGuard::Claim SingleInstanceGuard::claim(std::chrono::milliseconds answerLimit)
{
    QString configDirectory;
    try {
        configDirectory = DesktopAppPaths::configRootDirectory();
    } catch (const HomeDirNotFound &) {
        // The start-up tells the user of the missing home folder itself.
        return Claim::unguarded;
    }
    if (!QDir().mkpath(configDirectory)) {
        qCWarning(lcInstance) << "no config folder for the instance lock";
        return Claim::unguarded;
    }
    // One name for one folder however HOME spells it (a trailing slash, a link).
    const QString canonical = QFileInfo(configDirectory).canonicalFilePath();
    m_name = serverName(canonical.isEmpty() ? configDirectory : canonical);

    m_lock = std::make_unique<QLockFile>(DesktopAppPaths::join(configDirectory, kLockFileName));
    // Only a lock whose process is gone is stale: a client that has run for days still holds it.
    m_lock->setStaleLockTime(0);

    const QDeadlineTimer deadline(answerLimit);
    for (;;) {
        // Taken again on each round: a holder that ended meanwhile leaves the folder to this one.
        if (m_lock->tryLock(0)) {
            listen();
            return Claim::holder;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            qCWarning(lcInstance) << "instance lock not taken, error" << int(m_lock->error());
            m_lock.reset();
            return Claim::unguarded;
        }
        // The holder may have taken the lock and not be listening yet: ask until the limit.
        if (askHolder(m_name, deadline)) {
            m_lock.reset();
            return Claim::handedOver;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(ulong(std::min<qint64>(kConnectRetry.count(), deadline.remainingTime())));
    }
    qCWarning(lcInstance) << "another client holds the home folder and did not answer";
    m_lock.reset();
    return Claim::noAnswer;
}

void SingleInstanceGuard::listen()
{
    // The socket is served on a thread of its own, so that a later launch gets its answer at once
    // even while this client's start-up keeps the event loop busy; the window is brought forward
    // on the event loop when it comes to it. The start-up does not wait for the thread to listen: a
    // later launch that comes before it asks again until its limit, as it does for a holder that
    // has just taken the lock.
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("instance socket"));
    auto *listener = new InstanceListener();
    listener->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, listener, &QObject::deleteLater);
    connect(listener, &InstanceListener::showRequested, this, &SingleInstanceGuard::showRequested,
            Qt::QueuedConnection);
    m_thread->start();
    QMetaObject::invokeMethod(
        listener, [listener, name = m_name] { listener->listen(name); }, Qt::QueuedConnection);
}

InstanceListener::InstanceListener(QObject *parent) : QObject(parent)
{ }

bool InstanceListener::listen(const QString &name)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket of that name was left by a client that was killed.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        // The folder stays guarded by the lock; a later launch then tells the user instead.
        qCWarning(lcInstance) << "instance socket not listening:" << m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceListener::answer);
    return true;
}

void InstanceListener::answer()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLongestRequest)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kLongestRequest);
            if (line == kShowRequest) {
                Q_EMIT showRequested();
                socket->write(kTakenAnswer);
            }
            socket->disconnectFromServer();
        });
    }
}
