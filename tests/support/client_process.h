#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>

// The client program run as a process of its own, the way a user starts it: its own home folder
// (HOME, no USERPROFILE), the given API base and no address-bootstrap object; the rest of the
// environment (the display, the platform plug-in) is the test's. Its output is kept for the test's
// messages. A process still running when the object goes is killed.
class ClientProcess
{
public:
    ClientProcess(const QString &home, const QString &apiBase);
    ~ClientProcess();
    ClientProcess(const ClientProcess &) = delete;
    ClientProcess &operator=(const ClientProcess &) = delete;

    // Starts the program, through the given command when there is one (a tracer: the program's path
    // is added as its last argument); false when it could not be started.
    bool start(const QStringList &through = {});
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    // Spins the event loop until the program has ended or the limit has passed; whether it ended.
    bool waitForExit(std::chrono::milliseconds limit);
    // Ended by itself with this exit code (false when it crashed, was killed or still runs).
    bool exitedWith(int code) const;
    // Ends it at once (SIGKILL), as a crash or a killed task does, and waits for it.
    void kill();
    // Sends it a signal (SIGTERM of a shut-down, SIGINT, SIGHUP) without waiting.
    void signal(int number);
    // What it printed so far, both channels together.
    QByteArray output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};
