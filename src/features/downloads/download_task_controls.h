#pragma once

#include "core/downloads/desktop_download_models.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

class DesktopDownloadManager;

// What the downloads screen asks of the download engine: its current snapshot and the stream of
// new ones, its start-up, and the operations on one task or on the download folder. The screen
// works with the process's manager through ManagerDownloadControls; tests give it a recording one.
class DownloadTaskControls : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const DesktopDownloadSnapshot &snapshot() const = 0;
    virtual QCoro::Task<> ensureInitialized() = 0;
    virtual QCoro::Task<> ensureAutoResume() = 0;
    virtual QCoro::Task<bool> resumeTask(QString taskId) = 0;
    virtual QCoro::Task<> pauseTask(QString taskId) = 0;
    virtual QCoro::Task<> restartTask(QString taskId) = 0;
    virtual QCoro::Task<> deleteTask(QString taskId) = 0;
    // Throws a FileSystemError with a user-facing message when the folder is refused.
    virtual QCoro::Task<> setDownloadDirectory(QString path) = 0;

Q_SIGNALS:
    // Every new snapshot, after the change (delivered through the event loop).
    void snapshots(const DesktopDownloadSnapshot &snapshot);
};

// The controls over a DesktopDownloadManager (not owned; it outlives the controls).
class ManagerDownloadControls final : public DownloadTaskControls
{
    Q_OBJECT
public:
    explicit ManagerDownloadControls(DesktopDownloadManager &manager, QObject *parent = nullptr);

    const DesktopDownloadSnapshot &snapshot() const override;
    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> ensureAutoResume() override;
    QCoro::Task<bool> resumeTask(QString taskId) override;
    QCoro::Task<> pauseTask(QString taskId) override;
    QCoro::Task<> restartTask(QString taskId) override;
    QCoro::Task<> deleteTask(QString taskId) override;
    QCoro::Task<> setDownloadDirectory(QString path) override;

private:
    DesktopDownloadManager &m_manager;
};
