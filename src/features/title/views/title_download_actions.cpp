/*
 * Carries download requests from the title page to the clipboard, the browser or the download
 * manager. Each flow holds a QPointer to the page and tests it again after a wait before touching
 * the page; no member variable is read after the first wait, because this object is the page's
 * child and can be deleted with it. Files reach the manager through enqueueOne, which calls
 * whatever m_enqueue holds. After a sign-in the order is session, download box, then
 * downloadAccessAfterAuth, which decides whether the purchase page opens again.
 */
#include "features/title/views/title_download_actions.h"

#include "core/platform/desktop_shell.h"
#include "core/platform/desktop_system_shell.h"
#include "core/time/scheduler.h"
#include "core/downloads/desktop_download_manager.h"
#include "features/title/views/media_single_screen.h"
#include "features/title/views/download_method_sheet.h"
#include "features/title/views/title_page_actions.h"

#include <QSet>

using DownloadLabels::DownloadRequest;

namespace {

const QString kInvalidLink = QStringLiteral("لینک دانلود معتبر نیست.");

// The pointer turns null when the page is deleted; a page that is alive but no longer shown gets
// no notices either.
bool shown(const QPointer<MediaSingleScreen> &page)
{
    return page && page->isShown();
}

// The default for m_enqueue. The arguments are taken by value so that they live in the coroutine's
// frame.
QCoro::Task<std::optional<DesktopDownloadTask>> enqueueInManager(std::optional<QString> posterUrl, QString title,
                                                                 QString url)
{
    co_return co_await DesktopDownloadManager::instance().enqueue(std::move(posterUrl), std::move(title),
                                                                  std::move(url));
}

// A file handed to the manager; a failure to take it reads as none.
QCoro::Task<std::optional<DesktopDownloadTask>> enqueueOne(TitleDownloadActions::Enqueue enqueue,
                                                           std::optional<QString> posterUrl, QString title, QString url)
{
    // The co_await stands inside the try, so an exception from the awaited work is caught as well
    // as one from the call itself. In a bulk run a failing file then counts as not taken and the
    // rest go on.
    try {
        co_return co_await enqueue(std::move(posterUrl), std::move(title), std::move(url));
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

TitleDownloadActions::TitleDownloadActions(MediaSingleScreen *page)
    : QObject(page), m_page(page), m_enqueue(&enqueueInManager)
{ }

QCoro::Task<> TitleDownloadActions::handleDownloadRequest(DownloadRequest request)
{
    QPointer<MediaSingleScreen> page(m_page);
    if (!page)
        co_return;
    const QString address = request.url.trimmed();
    if (address.isEmpty()) {
        page->state().notice(kInvalidLink);
        co_return;
    }
    // Copied before the first wait: the page may be deleted while the sheet is open, and this
    // object with it.
    const Enqueue enqueue = m_enqueue;
    const std::optional<DownloadSheetChoice> choice = co_await showDownloadMethodSheet(page, request.subtitle);
    if (!shown(page) || !choice)
        co_return;
    switch (*choice) {
    case DownloadSheetChoice::copyLink:
        co_await copyToClipboard(page, address, QStringLiteral("لینک دانلود کپی شد."), kInvalidLink);
        co_return;
    case DownloadSheetChoice::browser: {
        // Only web addresses go to the browser; anything else would hand the system a program or a
        // local file to open.
        if (!DesktopShell::isOpenableWebAddress(address)) {
            page->state().notice(kInvalidLink);
            co_return;
        }
        const bool opened = co_await DesktopSystemShell::openUrl(address);
        if (!shown(page))
            co_return;
        if (opened)
            page->state().notice(QStringLiteral("لینک دانلود در مرورگر باز شد."));
        else
            co_await copyToClipboard(page, address, QStringLiteral("باز کردن مرورگر انجام نشد؛ لینک کپی شد."),
                                     kInvalidLink);
        co_return;
    }
    case DownloadSheetChoice::tarvio: {
        const std::optional<QString> poster = page->state().downloadPosterUrl();
        const std::optional<DesktopDownloadTask> task =
            co_await enqueueOne(enqueue, poster, request.fileTitle, address);
        // The file is already handed over here; a closed page only loses the notice.
        if (!shown(page))
            co_return;
        page->state().notice(
            task ? QStringLiteral("دانلود در Tarvio شروع شد. از بخش دانلودها می\u200Cتوانید مدیریت کنید.")
                 : QStringLiteral("شروع دانلود ممکن نشد."));
        co_return;
    }
    }
}

QCoro::Task<> TitleDownloadActions::handleBulkDownloadRequests(QList<DownloadRequest> requests)
{
    QPointer<MediaSingleScreen> page(m_page);
    if (!page)
        co_return;
    QList<DownloadRequest> unique;
    QSet<QString> seen;
    // Keeps the first request for each trimmed address: " a ", "a" and an empty one leave a single
    // entry with the address "a" and the first one's title.
    for (const DownloadRequest &r : requests) {
        const QString address = r.url.trimmed();
        if (address.isEmpty() || seen.contains(address))
            continue;
        seen.insert(address);
        unique.append({address, r.fileTitle, r.subtitle});
    }
    if (unique.isEmpty()) {
        page->state().notice(QStringLiteral("لینک معتبری برای دانلود گروهی پیدا نشد."));
        co_return;
    }
    // Taken now: the page may close before the last file is handed over.
    const Enqueue enqueue = m_enqueue;
    const std::optional<QString> poster = page->state().downloadPosterUrl();
    int started = 0;
    // Files are handed over one after another and only those taken are counted: with three files
    // of which the second fails, started ends at 2 and the notice says 2.
    for (const DownloadRequest &r : unique)
        if (co_await enqueueOne(enqueue, poster, r.fileTitle, r.url))
            ++started;
    if (!shown(page))
        co_return;
    page->state().notice(started > 0 ? QString::number(started) + QStringLiteral(" لینک به دانلودهای Tarvio اضافه شد.")
                                     : QStringLiteral("افزودن لینک\u200Cها به دانلودها انجام نشد."));
}

QCoro::Task<> TitleDownloadActions::resumeDownloadAccessAfterAuth()
{
    QPointer<MediaSingleScreen> page(m_page);
    if (!page)
        co_return;
    // Refreshed before effectiveLoggedIn is asked; without a signed-in account the flow ends here
    // with no notice.
    co_await page->state().refreshSessionState();
    if (!shown(page) || !page->state().effectiveLoggedIn())
        co_return;
    const std::optional<SingleDownloadsData> box = co_await page->state().loadDownloadLinks(true);
    if (!shown(page) || downloadAccessAfterAuth(box) != DownloadAccessAfterAuth::purchaseAgain)
        co_return;
    page->state().notice(QStringLiteral("این حساب اشتراک فعال برای دانلود این عنوان ندارد."));
    // Leaves the notice alone for a moment before the purchase page opens. The page can go away
    // during the pause, hence another test.
    co_await Scheduler::current().sleep(kPurchaseAgainDelay);
    if (!shown(page))
        co_return;
    co_await page->actions().openPurchaseFromHeader();
}

DownloadAccessAfterAuth downloadAccessAfterAuth(const std::optional<SingleDownloadsData> &box)
{
    if (!box)
        return DownloadAccessAfterAuth::nothing;
    // Tested before the locks: a box with one open source and two locked ones gives stay, not
    // purchaseAgain.
    if (DownloadLabels::singleDownloadsHasAccessibleOnlineSource(*box))
        return DownloadAccessAfterAuth::stay;
    if (DownloadLabels::singleDownloadsHasLockedOnlineSource(*box)
        || DownloadLabels::singleDownloadsSuggestsSubscriptionRequired(*box))
        return DownloadAccessAfterAuth::purchaseAgain;
    return DownloadAccessAfterAuth::nothing;
}
