/*
 * Runs the client as a child process with a given home folder and service address, gathering
 * stdout and stderr together as they arrive. The environment is set at construction, so it is in
 * place before start() launches anything.
 */
#include "client_process.h"

#include "run_task.h"

#include <QProcessEnvironment>

#include <csignal>

ClientProcess::ClientProcess(const QString &home, const QString &apiBase)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("USERPROFILE"));
    env.insert(QStringLiteral("TARVIO_API_BASE"), apiBase);
    env.remove(QStringLiteral("TARVIO_ADDRESS_URL"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] { m_output += m_process.readAll(); });
}

ClientProcess::~ClientProcess()
{
    if (running())
        kill();
}

bool ClientProcess::start(const QStringList &through)
{
    // With through = {"env", "A=1"}, env is the program started, and its arguments are A=1 and
    // then the client's path.
    if (through.isEmpty())
        m_process.start(QStringLiteral(TARVIO_CLIENT_PATH), {});
    else
        m_process.start(through.first(), through.mid(1) << QStringLiteral(TARVIO_CLIENT_PATH));
    return m_process.waitForStarted(10'000);
}

bool ClientProcess::waitForExit(std::chrono::milliseconds limit)
{
    return TestTasks::waitUntil([this] { return !running(); }, limit);
}

bool ClientProcess::exitedWith(int code) const
{
    // An exit code means something only after a normal exit, so a crash matches no code.
    return !running() && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == code;
}

void ClientProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(10'000);
    m_output += m_process.readAll();
}

void ClientProcess::signal(int number)
{
    // For ::kill, pid 0 means the caller's whole process group, the test included.
    if (running())
        ::kill(pid_t(pid()), number);
}
