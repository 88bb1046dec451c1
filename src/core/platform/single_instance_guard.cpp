#include "core/platform/single_instance_guard.h"

#include "core/platform/kernel_file_lock.h"
#include "core/storage/desktop_app_paths.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
    return QString::number(::geteuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

QString canonicalOf(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

// Whether the peer at the other end of a connected local socket runs as this user. A socket that
// someone else made or listens on is never talked to.
bool peerIsThisUser(qintptr descriptor)
{
#if defined(Q_OS_LINUX)
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer
        && peer.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(descriptor), &uid, &gid) == 0 && uid == ::geteuid();
#else
    // The pipe is made with an access list of this user alone (UserAccessOption).
    Q_UNUSED(descriptor);
    return true;
#endif
}

#ifdef Q_OS_UNIX

const QString kOwnSocketFolder = QStringLiteral("run");
const QString kOwnSocketName = QStringLiteral("instance");

bool fitsSocketAddress(const QString &path)
{
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// A folder of this user's alone: a real folder (no link), owned by the user, with no rights for
// anyone else. make: created when missing, and its rights narrowed when they are wider.
bool isPrivateFolder(const QString &path, bool make)
{
    const QByteArray native = QFile::encodeName(path);
    if (make && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info = {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) == 0)
        return true;
    return make && ::chmod(native.constData(), 0700) == 0;
}

// The places a holder may listen in, in the order it chooses them; make: folders made as needed.
QStringList socketPlaces(const QString &canonicalConfig, bool make)
{
    QStringList places;
    const QString name = SingleInstanceGuard::serverName(canonicalConfig);
    // The system's own folder for the user's session: never made or changed here.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        const QString path = runtime + u'/' + name;
        if (fitsSocketAddress(path) && isPrivateFolder(runtime, false))
            places << path;
    }
    const QString own = canonicalConfig + u'/' + kOwnSocketFolder;
    if (fitsSocketAddress(own + u'/' + kOwnSocketName) && isPrivateFolder(own, make))
        places << own + u'/' + kOwnSocketName;
    const QString temporary = QDir::tempPath() + QStringLiteral("/tarvio-") + userKey();
    if (fitsSocketAddress(temporary + u'/' + name) && isPrivateFolder(temporary, make))
        places << temporary + u'/' + name;
    return places;
}

#else

QStringList socketPlaces(const QString &canonicalConfig, bool)
{
    return {SingleInstanceGuard::serverName(canonicalConfig)};
}

#endif

// Asks the holder once at one place; true when it answered that it has the request.
bool askHolderAt(const QString &name, QDeadlineTimer deadline)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(lcInstance) << "the instance socket is served by another user; not asked";
        return false;
    }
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

// Asks at every place a holder may listen (a holder started with another environment chose
// another); a place with no one listening fails at once.
bool askHolder(const QString &canonicalConfig, QDeadlineTimer deadline)
{
    for (const QString &place : socketPlaces(canonicalConfig, false)) {
        if (askHolderAt(place, deadline))
            return true;
        if (deadline.hasExpired())
            break;
    }
    return false;
}

} // namespace

const QString SingleInstanceGuard::kLockFileName = QStringLiteral("instance.lock");

SingleInstanceGuard::SingleInstanceGuard(QObject *parent) : QObject(parent)
{ }

SingleInstanceGuard::~SingleInstanceGuard()
{
    // The socket goes first (its server closes and removes it), then the lock.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
    m_lock.reset();
}

QString SingleInstanceGuard::serverName(const QString &configDirectory)
{
    const QByteArray key = (canonicalOf(configDirectory) + u'\n' + userKey()).toUtf8();
    const QByteArray hex = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("tarvio-") + QString::fromLatin1(hex);
}

QString SingleInstanceGuard::socketPath(const QString &configDirectory)
{
    return socketPlaces(canonicalOf(configDirectory), true).value(0);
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
        qCWarning(lcInstance) << "no config folder for the instance lock; starting unguarded";
        return Claim::unguarded;
    }
    // One socket for one folder however HOME spells it (a trailing slash, a link).
    m_configDirectory = canonicalOf(configDirectory);
    m_lock = std::make_unique<KernelFileLock>(DesktopAppPaths::join(configDirectory, kLockFileName));

    const QDeadlineTimer deadline(answerLimit);
    for (;;) {
        // Tried again on each round: a holder that ended meanwhile leaves the folder to this one.
        switch (m_lock->tryLock()) {
        case KernelFileLock::Result::taken:
            listen();
            return Claim::holder;
        case KernelFileLock::Result::cannotOpen:
            qCWarning(lcInstance).noquote() << "the instance lock" << m_lock->path()
                                            << "cannot be opened:" << m_lock->errorString() << "- starting unguarded";
            m_lock.reset();
            return Claim::unguarded;
        case KernelFileLock::Result::heldElsewhere:
            break;
        }
        // The holder may have taken the lock and not be listening yet: ask until the limit.
        if (askHolder(m_configDirectory, deadline)) {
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
        listener, [listener, folder = m_configDirectory] { listener->listen(socketPath(folder)); },
        Qt::QueuedConnection);
}

InstanceListener::InstanceListener(QObject *parent) : QObject(parent)
{ }

bool InstanceListener::listen(const QString &name)
{
    if (name.isEmpty()) {
        // The folder stays guarded by the lock; a later launch then tells the user instead.
        qCWarning(lcInstance) << "no private folder for the instance socket";
        return false;
    }
    m_server = new QLocalServer(this);
    // Only the user may connect; the folder it is in is the user's alone as well.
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
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
