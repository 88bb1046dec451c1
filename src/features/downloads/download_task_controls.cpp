/*
 * Forwards the downloads screen's requests to a DesktopDownloadManager and keeps no state of its
 * own beyond the reference. Each operation hands back the manager's own task, so results and
 * exceptions reach the awaiting caller unchanged.
 */
#include "features/downloads/download_task_controls.h"

#include "core/downloads/desktop_download_manager.h"

ManagerDownloadControls::ManagerDownloadControls(DesktopDownloadManager &manager, QObject *parent)
    : DownloadTaskControls(parent), m_manager(manager)
{
    // Signal joined to signal: listeners need to know only the base class.
    connect(&m_manager, &DesktopDownloadManager::snapshots, this, &DownloadTaskControls::snapshots);
}

const DesktopDownloadSnapshot &ManagerDownloadControls::snapshot() const
{
    // A reference into the manager, not a copy; callers that keep data across a suspension must
    // copy it.
    return m_manager.snapshot();
}

QCoro::Task<> ManagerDownloadControls::ensureInitialized()
{
    return m_manager.ensureInitialized();
}

QCoro::Task<> ManagerDownloadControls::ensureAutoResume()
{
    return m_manager.ensureAutoResume();
}

QCoro::Task<bool> ManagerDownloadControls::resumeTask(QString taskId)
{
    return m_manager.resumeTask(std::move(taskId));
}

QCoro::Task<> ManagerDownloadControls::pauseTask(QString taskId)
{
    return m_manager.pauseTask(std::move(taskId));
}

QCoro::Task<> ManagerDownloadControls::restartTask(QString taskId)
{
    return m_manager.restartTask(std::move(taskId));
}

QCoro::Task<> ManagerDownloadControls::deleteTask(QString taskId)
{
    return m_manager.deleteTask(std::move(taskId));
}

QCoro::Task<> ManagerDownloadControls::setDownloadDirectory(QString path)
{
    return m_manager.setDownloadDirectory(std::move(path));
}
