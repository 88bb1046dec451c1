#pragma once

#include "core/services/update/app_update_service.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class QLabel;
class QProgressBar;
class QPushButton;
class QFrame;

// Shows the update dialog over the window of `context` and completes when it closes: with the
// launch result's message, or none. The service stays the caller's.
QCoro::Task<std::optional<QString>> showAppUpdateDialog(QWidget *context, AppUpdateInfo info,
                                                        AppUpdateService *service);

// The dialog's card: the version on offer, its size, whether it is mandatory, the change log, the
// download's progress and the buttons. It closes itself through the window's overlay host.
class AppUpdateDialog final : public QWidget
{
    Q_OBJECT
public:
    AppUpdateDialog(AppUpdateInfo info, AppUpdateService *service, QWidget *parent = nullptr);
    ~AppUpdateDialog() override;

    static constexpr int kMaxWidth = 520;
    static constexpr int kButtonHeight = 46;

    static QString buildDescription(const AppUpdateInfo &info);
    static QString buildProgressLabel(const std::optional<AppUpdateDownloadProgress> &progress);
    static QString formatBytes(qint64 bytes);
    // The progress label as shown: its text with each size isolated for right-to-left display.
    static QString progressText(const std::optional<AppUpdateDownloadProgress> &progress, bool isolateSizes);

    // Whether the back action, Escape or a click outside may close the dialog now.
    bool canDismiss() const { return !m_info.force && !m_downloading; }

    // How the dialog ends the application (exit code 0); tests replace it.
    using ExitHandler = std::function<void(int)>;
    static void setExitHandler(ExitHandler handler);

    // Watches the overlay layer the dialog sits in, for Escape and clicks outside the card.
    void watchLayer();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> handleUpdate();
    void buildActionButtons();
    void refresh();
    void dismiss();
    void closeWith(const QVariant &answer);
    static void exitApplication();
    QPushButton *actionButton(const QString &label, bool primary, std::function<void()> action);

    AppUpdateInfo m_info;
    AppUpdateService *m_service;
    // The state. Downloading: from the tap on the update button until the download and the
    // installer's start end or fail; the buttons are off meanwhile.
    bool m_downloading = false;
    std::optional<AppUpdateDownloadProgress> m_progress;
    std::optional<QString> m_errorMessage;

    QLabel *m_description = nullptr;
    QWidget *m_progressSection = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_error = nullptr;
    QList<QPushButton *> m_buttons;
    QPointer<QWidget> m_layer;
    bool m_closed = false;
};
