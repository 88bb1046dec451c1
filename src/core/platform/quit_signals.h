#pragma once

#include <QObject>

class QSocketNotifier;

// The system's requests to end the program (SIGTERM of a shut-down or a `kill`, SIGINT of a
// terminal's Ctrl+C, SIGHUP of a closed terminal or a log-out) handed on as quitRequested on the
// thread this object lives on, for the program to quit as it does when its window is closed. The
// handler only writes a byte into a socket pair; everything else runs on the event loop. A second
// signal of the same kind, while the first is still being handled, ends the process as the
// system's default does. One object per process; elsewhere than on Unix it hands on nothing.
class QuitSignals final : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

Q_SIGNALS:
    void quitRequested();

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};
