#pragma once

#include "core/downloads/desktop_download_models.h"
#include "core/services/title/download_labels.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

class MediaSingleScreen;

// What the title page does with the files its download tab hands over: one file opens the method
// sheet and goes to the download manager, the browser or the clipboard; a list of files goes to
// the download manager without a sheet. Also the way back to the box after a sign-in that started
// on the purchase page. Outcomes are reported in the page's notices.
class TitleDownloadActions final : public QObject
{
    Q_OBJECT
public:
    // How a file reaches the download manager: poster address, title, file address; the task, or
    // none when it was not taken.
    using Enqueue = std::function<QCoro::Task<std::optional<DesktopDownloadTask>>(std::optional<QString> posterUrl,
                                                                                  QString title, QString url)>;

    static constexpr std::chrono::milliseconds kPurchaseAgainDelay{260};

    explicit TitleDownloadActions(MediaSingleScreen *page);

    QCoro::Task<> handleDownloadRequest(DownloadLabels::DownloadRequest request);
    // Runs to its end even when the page closes meanwhile; only the last notice needs the page.
    QCoro::Task<> handleBulkDownloadRequests(QList<DownloadLabels::DownloadRequest> requests);
    // After a sign-in asked for by the purchase page: reloads the box and, when the account still
    // has no open file, says so and opens the purchase page again.
    QCoro::Task<> resumeDownloadAccessAfterAuth();

    // The process's download manager unless a test hands another.
    void setEnqueue(Enqueue enqueue) { m_enqueue = std::move(enqueue); }

private:
    QPointer<MediaSingleScreen> m_page;
    Enqueue m_enqueue;
};

// What a box reloaded after a sign-in asks for.
enum class DownloadAccessAfterAuth { nothing, stay, purchaseAgain };
// stay with an open file that has an address; purchaseAgain when the box holds locked items or
// speaks of a subscription; nothing without a box or with neither.
DownloadAccessAfterAuth downloadAccessAfterAuth(const std::optional<SingleDownloadsData> &box);
