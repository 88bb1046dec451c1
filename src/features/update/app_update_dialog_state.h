#pragma once

#include "core/services/update/app_update_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include <QCoroTask>

// The update dialog's state, apart from its widgets: the update on offer, and whether its
// installer is being fetched, the last progress and the last failure. The dialog draws from it and
// redraws on changed().
class AppUpdateDialogState final : public QObject
{
    Q_OBJECT
public:
    // The dialog's buttons, in reading order.
    enum class Action {
        closeApp, // ends the application: a forced update without an address
        ok, // closes with no result: an optional update without an address
        update, // fetches and starts the installer
        later, // closes with no result, beside update when it is optional
    };

    // The service stays the caller's.
    AppUpdateDialogState(AppUpdateInfo info, AppUpdateService *service, QObject *parent = nullptr);

    const AppUpdateInfo &info() const { return m_info; }
    // From the tap on the update button until the download and the installer's start end or fail;
    // the buttons are off meanwhile.
    bool downloading() const { return m_downloading; }
    const std::optional<AppUpdateDownloadProgress> &progress() const { return m_progress; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    bool canDownload() const { return m_info.hasDownloadUrl(); }
    bool shouldForceCloseOnly() const { return m_info.force && !m_info.hasDownloadUrl(); }
    QList<Action> actions() const;
    // Whether the back action, Escape or a click outside may close the dialog now.
    bool canDismiss() const { return !m_info.force && !m_downloading; }
    // The progress section shows while downloading, and after a failure once progress had come.
    bool showsProgress() const { return m_downloading || m_progress.has_value(); }

    // Fetches the installer and starts it (once at a time). Ends in exitRequested(), in
    // closeRequested() (after noticeRequested() when the launch has something to say), or back
    // idle with the failure in errorMessage() and the last progress kept.
    QCoro::Task<> startUpdate();
    // The dialog is going: the state deletes itself now, or once the download under way has
    // ended, so that an installer started after the dialog went still ends the application.
    void release();

    static QString buildDescription(const AppUpdateInfo &info);
    static QString buildProgressLabel(const std::optional<AppUpdateDownloadProgress> &progress);
    static QString formatBytes(qint64 bytes);
    // The progress label as shown: its text with each size isolated for right-to-left display.
    static QString progressText(const std::optional<AppUpdateDownloadProgress> &progress, bool isolateSizes);

Q_SIGNALS:
    void changed();
    // A transient bar at the bottom of the window, once the dialog has closed.
    void noticeRequested(const QString &text);
    // The dialog is done.
    void closeRequested();
    // The application must end now (exit code 0), so that the installer can replace it.
    void exitRequested();

private:
    AppUpdateInfo m_info;
    AppUpdateService *m_service;
    bool m_downloading = false;
    std::optional<AppUpdateDownloadProgress> m_progress;
    std::optional<QString> m_errorMessage;
    bool m_released = false;
};
