/*
 * Holds what the downloads screen shows and carries out what the user asks of it. start subscribes
 * to snapshots and runs initialize; from then on onSnapshot replaces the stored state and changed
 * tells the view to redraw. User operations look the task up in the controls' live snapshot, await
 * the controls or the desktop shell, and report problems through noticeRequested. Awaits that are
 * followed by use of this object go through a Guarded, and an empty result from it ends the
 * operation silently.
 */
#include "features/downloads/downloads_desktop_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/platform/desktop_system_shell.h"
#include "core/storage/file_system_error.h"
#include "features/downloads/download_task_controls.h"

#include <QFileInfo>

namespace {

// Shown when a folder change fails with no message of its own, or with an exception other than
// FileSystemError.
const QString kFallbackSaveError = QStringLiteral("ذخیره مسیر دانلود انجام نشد.");

} // namespace

// The controls must not be null: they are read right here for the first snapshot.
DownloadsDesktopScreenState::DownloadsDesktopScreenState(DownloadTaskControls *controls, QObject *parent)
    : QObject(parent), m_controls(controls), m_snapshot(controls->snapshot())
{ }

DownloadsDesktopScreenState::~DownloadsDesktopScreenState() = default;

void DownloadsDesktopScreenState::start()
{
    // Connected before initialize runs so that snapshots sent during start-up are not missed. Call
    // start once: a second connection would run onSnapshot twice for each snapshot.
    connect(m_controls, &DownloadTaskControls::snapshots, this, &DownloadsDesktopScreenState::onSnapshot);
    Detached::run(this, initialize());
}

void DownloadsDesktopScreenState::retry()
{
    // The failure is cleared and announced before the new attempt, so the view leaves its error
    // state at once. The subscription from start is still in place and is not repeated.
    m_initFailed = false;
    Q_EMIT changed();
    Detached::run(this, initialize());
}

// --- filters ---

QString DownloadsDesktopScreenState::chipLabel(Filter filter)
{
    switch (filter) {
    case Filter::all:
        return QStringLiteral("همه");
    case Filter::downloading:
        return QStringLiteral("در حال دانلود");
    case Filter::done:
        return QStringLiteral("دانلود شده");
    case Filter::stopped:
        return QStringLiteral("متوقف شده");
    }
    return QString();
}

QString DownloadsDesktopScreenState::emptyHeading(Filter filter)
{
    switch (filter) {
    case Filter::all:
        return QStringLiteral("دانلودی وجود ندارد");
    case Filter::downloading:
        return QStringLiteral("دانلود فعالی ندارید");
    case Filter::done:
        return QStringLiteral("دانلود تکمیل‌شده‌ای پیدا نشد");
    case Filter::stopped:
        return QStringLiteral("دانلود متوقف‌شده‌ای وجود ندارد");
    }
    return QString();
}

QString DownloadsDesktopScreenState::emptyText(Filter filter)
{
    switch (filter) {
    case Filter::all:
        return QStringLiteral(
            "از بخش دانلود در صفحه عنوان‌ها، آیتم جدید اضافه کنید.");
    case Filter::downloading:
        // The text quotes the label chipLabel gives the stopped filter; change both together.
        return QStringLiteral(
            "اگر دانلودی را متوقف کرده‌اید از تب «متوقف شده» ادامه بدهید.");
    case Filter::done:
        return QStringLiteral(
            "بعد از تکمیل دانلودها، این بخش به‌صورت خودکار پر می‌شود.");
    case Filter::stopped:
        return QStringLiteral(
            "دانلودهای متوقف یا خطادار اینجا نمایش داده می‌شوند.");
    }
    return QString();
}

bool DownloadsDesktopScreenState::shows(Filter filter, DesktopDownloadStatus status)
{
    switch (filter) {
    case Filter::all:
        return true;
    case Filter::downloading:
        return status == DesktopDownloadStatus::downloading;
    case Filter::done:
        return status == DesktopDownloadStatus::completed;
    case Filter::stopped:
        // A failed task is listed with the paused ones, and togglePauseResume likewise resumes
        // both.
        return status == DesktopDownloadStatus::paused || status == DesktopDownloadStatus::failed;
    }
    return false;
}

QList<DesktopDownloadTask> DownloadsDesktopScreenState::filteredTasks(const QList<DesktopDownloadTask> &tasks,
                                                                      Filter filter)
{
    // Copies the matching tasks in their original order, so the result does not depend on the
    // source list staying alive.
    QList<DesktopDownloadTask> out;
    for (const auto &t : tasks)
        if (shows(filter, t.status))
            out.append(t);
    return out;
}

// --- the list ---

QCoro::Task<> DownloadsDesktopScreenState::initialize()
{
    const Guarded guard(this);
    try {
        // Auto-resume follows only after the manager is initialized; an exception from either step
        // goes to the handler below.
        if (!co_await guard(m_controls->ensureInitialized()))
            co_return;
        if (!co_await guard(m_controls->ensureAutoResume()))
            co_return;
    } catch (...) {
        if (!guard)
            co_return;
        // Without a loaded list no snapshot comes: the spinner gives way to the failure.
        if (m_loading) {
            m_initFailed = true;
            Q_EMIT changed();
        }
        co_return;
    }
    // Snapshot signals come through the event loop and may still be queued, so the current state
    // is read directly before loading is declared over.
    m_snapshot = m_controls->snapshot();
    m_loading = false;
    m_initFailed = false;
    Q_EMIT changed();
}

void DownloadsDesktopScreenState::onSnapshot(const DesktopDownloadSnapshot &snapshot)
{
    // Any delivered snapshot ends loading and clears an earlier failure, even while initialize is
    // still waiting. Only this path advances m_applied.
    m_snapshot = snapshot;
    m_loading = false;
    m_initFailed = false;
    ++m_applied;
    Q_EMIT changed();
}

void DownloadsDesktopScreenState::setFilter(Filter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT changed();
}

const DesktopDownloadSnapshot &DownloadsDesktopScreenState::currentSnapshot() const
{
    // Read from the controls rather than m_snapshot, which lags until the queued signal is
    // delivered.
    return m_controls->snapshot();
}

QList<DesktopDownloadTask> DownloadsDesktopScreenState::shownTasks() const
{
    // Nothing is listed while loading, even if the controls already hold tasks.
    return m_loading ? QList<DesktopDownloadTask>() : filteredTasks(m_controls->snapshot().tasks, m_filter);
}

std::optional<DesktopDownloadTask> DownloadsDesktopScreenState::currentTask(const QString &taskId) const
{
    // The task is returned as a copy, so callers can use it after a co_await although the snapshot
    // may have been replaced by then.
    for (const auto &t : m_controls->snapshot().tasks)
        if (t.taskId == taskId)
            return t;
    return std::nullopt;
}

// --- task operations ---

QCoro::Task<> DownloadsDesktopScreenState::togglePauseResume(QString taskId)
{
    // The status is taken from the live snapshot at the time of the call, not from what the view
    // last drew. An id that is no longer listed is ignored.
    const std::optional<DesktopDownloadTask> task = currentTask(taskId);
    if (!task)
        co_return;
    switch (task->status) {
    case DesktopDownloadStatus::downloading:
        co_await m_controls->pauseTask(taskId);
        co_return;
    case DesktopDownloadStatus::completed:
        // A finished task has nothing to pause or resume, so the same action opens its file.
        co_await openFile(taskId);
        co_return;
    case DesktopDownloadStatus::paused:
    case DesktopDownloadStatus::failed:
        break;
    }
    const Guarded guard(this);
    const std::optional<bool> resumed = co_await guard(m_controls->resumeTask(taskId));
    // Three outcomes: an empty optional stays silent, true needs no message, and only false is
    // reported.
    if (resumed && !*resumed)
        Q_EMIT noticeRequested(QStringLiteral("ادامه دانلود ممکن نشد."));
}

QCoro::Task<> DownloadsDesktopScreenState::openFile(QString taskId)
{
    const std::optional<DesktopDownloadTask> task = currentTask(taskId);
    // An unknown task, an absent path and a path of blanks all end up as an empty string and share
    // one notice.
    const QString path = task ? task->localPath.value_or(QString()).trimmed() : QString();
    if (path.isEmpty()) {
        Q_EMIT noticeRequested(QStringLiteral("فایل دانلود شده پیدا نشد."));
        co_return;
    }
    const Guarded guard(this);
    // Only what the client downloads to watch is opened; any other file is shown in its folder.
    if (!DesktopSystemShell::isOpenableKind(path)) {
        // The user is told in either case: on success why a folder appeared instead of the file,
        // otherwise that the folder could not be opened.
        const std::optional<bool> shown = co_await guard(DesktopSystemShell::revealPath(path));
        if (shown)
            Q_EMIT noticeRequested(
                *shown ? QStringLiteral("این نوع فایل از برنامه باز نمی\u200cشود؛ پوشه آن نشان داده شد.")
                       : QStringLiteral("امکان باز کردن پوشه وجود ندارد."));
        co_return;
    }
    const std::optional<bool> opened = co_await guard(DesktopSystemShell::openFile(path));
    if (opened && !*opened)
        Q_EMIT noticeRequested(QStringLiteral("امکان باز کردن فایل وجود ندارد."));
}

QCoro::Task<> DownloadsDesktopScreenState::revealTask(QString taskId)
{
    const std::optional<DesktopDownloadTask> task = currentTask(taskId);
    const QString path = task ? task->localPath.value_or(QString()).trimmed() : QString();
    if (path.isEmpty()) {
        Q_EMIT noticeRequested(QStringLiteral("مسیر فایل قابل دسترس نیست."));
        co_return;
    }
    const Guarded guard(this);
    const std::optional<bool> shown = co_await guard(DesktopSystemShell::revealPath(path));
    // Success is silent here, as the user asked for the folder itself.
    if (shown && !*shown)
        Q_EMIT noticeRequested(QStringLiteral("امکان باز کردن پوشه وجود ندارد."));
}

QCoro::Task<> DownloadsDesktopScreenState::restartTask(QString taskId)
{
    // Nothing of this object is used after the await, so no guard is needed.
    co_await m_controls->restartTask(taskId);
}

bool DownloadsDesktopScreenState::asksBeforeDelete(const DesktopDownloadTask &task)
{
    if (task.status != DesktopDownloadStatus::completed)
        return false;
    const QString path = task.localPath.value_or(QString()).trimmed();
    // A file already gone from the disk leaves nothing to confirm, so its task is deleted without
    // a question.
    return !path.isEmpty() && QFileInfo::exists(path);
}

QCoro::Task<> DownloadsDesktopScreenState::deleteTask(QString taskId)
{
    // A finished file is the user's to keep: it goes from the disk only once they said so. A task
    // still under way (or stopped) goes at once, with its partial file.
    const std::optional<DesktopDownloadTask> task = currentTask(taskId);
    // Without a confirmation callback set, a finished file is deleted unasked.
    if (task && m_deleteConfirmation && asksBeforeDelete(*task)) {
        const Guarded guard(this);
        const std::optional<bool> confirmed = co_await guard(m_deleteConfirmation(*task));
        // An empty answer counts as a refusal, so the file is kept unless the answer is an
        // explicit yes.
        if (!confirmed || !*confirmed)
            co_return;
    }
    co_await m_controls->deleteTask(taskId);
}

// --- the download folder ---

QCoro::Task<> DownloadsDesktopScreenState::openDirectory()
{
    const Guarded guard(this);
    const std::optional<bool> shown =
        co_await guard(DesktopSystemShell::revealPath(m_snapshot.config.downloadDirectory));
    if (shown && !*shown)
        Q_EMIT noticeRequested(QStringLiteral("امکان باز کردن پوشه دانلود وجود ندارد."));
}

QCoro::Task<> DownloadsDesktopScreenState::changeDirectory()
{
    const Guarded guard(this);
    // The outer optional comes from the guard, the inner one from the picker: an empty outer ends
    // the operation, while an empty inner leads on to typing the folder.
    const std::optional<std::optional<QString>> picked =
        co_await guard(DesktopSystemShell::pickDirectory(m_snapshot.config.downloadDirectory));
    if (!picked)
        co_return;
    if (*picked && !(*picked)->trimmed().isEmpty()) {
        co_await saveDownloadDirectory(**picked);
        co_return;
    }
    // The picker was cancelled, failed or did not run: the folder can be typed instead.
    if (!m_folderDialog)
        co_return;
    // The dialog starts from the current folder and its answer is nested in the same way, but here
    // an empty or blank one ends the change with nothing saved.
    const std::optional<std::optional<QString>> typed =
        co_await guard(m_folderDialog(m_snapshot.config.downloadDirectory));
    if (!typed || !*typed || (*typed)->trimmed().isEmpty())
        co_return;
    co_await saveDownloadDirectory(**typed);
}

QCoro::Task<> DownloadsDesktopScreenState::saveDownloadDirectory(QString folder)
{
    const Guarded guard(this);
    // Declared outside the try so both handlers only choose the text, and a single guarded emit
    // below shows it.
    QString failure;
    try {
        // Surrounding blanks are cut here for picked and typed folders alike; both callers pass
        // the text as they got it.
        if (!co_await guard(m_controls->setDownloadDirectory(folder.trimmed())))
            co_return;
        Q_EMIT noticeRequested(QStringLiteral("مسیر دانلود به‌روزرسانی شد."));
        co_return;
    } catch (const FileSystemError &error) {
        failure = error.message().trimmed();
        if (failure.isEmpty())
            failure = kFallbackSaveError;
    } catch (...) {
        failure = kFallbackSaveError;
    }
    // The failure path skipped the check after the await, so the guard is tested again before the
    // signal is emitted.
    if (guard)
        Q_EMIT noticeRequested(failure);
}
