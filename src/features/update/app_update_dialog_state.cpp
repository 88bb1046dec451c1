/*
 * Runs the fetching and starting of an update's installer and supplies the texts and button
 * choices that describe it. startUpdate() carries the work: it waits for the download, then for
 * the launch, and ends in signals on success or in a stored failure text. Progress reports and
 * state changes on the way are announced by changed(), after which listeners read the fields
 * again. The downloading flag bars a second run and decides whether release() deletes the object
 * or leaves that to the running task.
 */
#include "features/update/app_update_dialog_state.h"

#include "core/async/guarded.h"
#include "core/network/failure_messages.h"
#include "core/network/tarvio_api_exception.h"

#include <QScopeGuard>
#include <QStringList>
#include <algorithm>
#include <cmath>

AppUpdateDialogState::AppUpdateDialogState(AppUpdateInfo info, AppUpdateService *service, QObject *parent)
    : QObject(parent), m_info(std::move(info)), m_service(service)
{ }

void AppUpdateDialogState::release()
{
    // Set before the test, so that a running startUpdate() sees it when it ends and does the
    // deletion there.
    m_released = true;
    if (!m_downloading)
        deleteLater();
}

QList<AppUpdateDialogState::Action> AppUpdateDialogState::actions() const
{
    // The order matters: the two cases without an address come first, so a forced update reaching
    // the third test is known to be downloadable.
    if (shouldForceCloseOnly())
        return {Action::closeApp};
    if (!canDownload())
        return {Action::ok};
    if (m_info.force)
        return {Action::update};
    return {Action::update, Action::later};
}

QString AppUpdateDialogState::buildDescription(const AppUpdateInfo &info)
{
    QStringList lines;
    lines.append(QStringLiteral("نسخه ") + info.targetDisplayVersion() + QStringLiteral(" آماده دانلود است."));
    if (info.sizeMb > 0)
        lines.append(QStringLiteral("حجم تقریبی: ") + QString::number(info.sizeMb) + QStringLiteral(" مگابایت"));
    if (!info.hasDownloadUrl())
        lines.append(QStringLiteral("لینک دانلود این نسخه هنوز از سمت سرور در دسترس نیست."));
    if (info.force)
        lines.append(QStringLiteral("این بروزرسانی اجباری است."));
    return lines.join(QLatin1Char('\n'));
}

QString AppUpdateDialogState::formatBytes(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("0 B");
    static const char *const units[] = {"B", "KB", "MB", "GB"};
    double value = double(bytes);
    int unit = 0;
    // Stops at GB, so 2048 GB stays "2048 GB". One decimal is kept below 10 in the larger units:
    // 1536 bytes give "1.5 KB", 10240 give "10 KB".
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    const int decimals = value >= 10 || unit == 0 ? 0 : 1;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString AppUpdateDialogState::buildProgressLabel(const std::optional<AppUpdateDownloadProgress> &progress)
{
    return progressText(progress, false);
}

QString AppUpdateDialogState::progressText(const std::optional<AppUpdateDownloadProgress> &progress, bool isolateSizes)
{
    if (!progress || progress->totalBytes <= 0)
        return QStringLiteral("در حال دانلود نسخه جدید...");
    // 5 MB of 20 MB gives 25; the clamp keeps the label at 100 if more arrives than was announced.
    const double ratio = double(progress->receivedBytes) / double(progress->totalBytes) * 100.0;
    const long percent = std::clamp<long>(std::lround(ratio), 0, 100);
    // On screen each size is isolated left to right, so that "5.0 MB" is not read as "MB 5.0"
    // inside the right-to-left line.
    const auto size = [isolateSizes](qint64 bytes) {
        return isolateSizes ? QChar(0x2066) + formatBytes(bytes) + QChar(0x2069) : formatBytes(bytes);
    };
    return QStringLiteral("در حال دانلود ") + QString::number(percent) + QStringLiteral("٪ • ")
        + size(progress->receivedBytes) + QStringLiteral(" از ") + size(progress->totalBytes);
}

QCoro::Task<> AppUpdateDialogState::startUpdate()
{
    if (m_downloading || !canDownload())
        co_return;
    const Guarded self(this);
    // Service and offer are held in locals, so the steps after a wait need not read them through
    // an object that may be gone.
    AppUpdateService *service = m_service;
    const AppUpdateInfo info = m_info;
    m_downloading = true;
    m_progress.reset();
    m_errorMessage.reset();
    Q_EMIT changed();
    // Runs on each way out from here on, the early returns included, and carries out the deletion
    // that release() put off.
    const auto finish = qScopeGuard([self] {
        if (self && self->m_released)
            self->deleteLater();
    });
    std::optional<QString> failure;
    try {
        const auto onProgress = [self](AppUpdateDownloadProgress p) {
            if (!self)
                return;
            self->m_progress = p;
            Q_EMIT self->changed();
        };
        const QString file = co_await service->downloadUpdate(info, onProgress);
        const AppUpdateLaunchResult result = co_await service->launchInstaller(file);
        // A refused launch is thrown, so that it ends in the same handler as a failed download.
        if (!result.launched) {
            const QString launchFailed = QLatin1String(FailureMessages::kUpdateLaunchFailed);
            throw TarvioApiException::withMessage(TarvioApiException::Kind::serviceCode, launchFailed,
                                                  result.message.value_or(FailureMessages::forFixedCode(launchFailed)));
        }
        if (!self)
            co_return;
        self->m_downloading = false;
        if (result.exitApp) {
            // At once: the dialog is not closed first.
            Q_EMIT self->exitRequested();
            co_return;
        }
        if (result.message)
            Q_EMIT self->noticeRequested(*result.message);
        // Tested again because a slot of noticeRequested() may have destroyed the object.
        if (self)
            Q_EMIT self->closeRequested();
        co_return;
    } catch (...) {
        failure = TarvioApiException::shownMessage(
            std::current_exception(), QStringLiteral("دانلود یا اجرای بروزرسانی انجام نشد. دوباره تلاش کنید."));
    }
    if (!self)
        co_return;
    self->m_errorMessage = failure;
    // Cleared before changed(), so that the redraw turns the buttons on again for another try.
    self->m_downloading = false;
    Q_EMIT self->changed();
}
