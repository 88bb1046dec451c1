// Delivery of reports and the pending file of the bug reporter.
#include "core/json/json_text.h"
#include "core/json/lenient.h"
#include "core/logging/bug_report_service.h"
#include "core/storage/atomic_file.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/file_system_error.h"
#include "core/storage/kept_file_notices.h"
#include "core/time/scheduler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <deque>

namespace {

const char *const kEndpoints[] = {"/clientLog", "/clientErrorLog", "/mobileErrorLog", "/bugReport"};

// The bytes of the text in UTF-8, counted without encoding it.
qint64 utf8Size(const QString &text)
{
    qint64 bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair is one character of four bytes: two for each half.
        bytes += u < 0x80 ? 1 : (u < 0x800 || QChar::isSurrogate(u)) ? 2 : 3;
    }
    return bytes;
}

// Drops the oldest reports until at most kMaxPendingReports and kMaxPendingBytes are left.
void keepNewest(QStringList &lines)
{
    qint64 bytes = 0;
    qsizetype from = lines.size();
    while (from > 0 && lines.size() - from < BugReportService::kMaxPendingReports) {
        const qint64 size = utf8Size(lines.at(from - 1));
        if (bytes + size > BugReportService::kMaxPendingBytes)
            break;
        bytes += size;
        --from;
    }
    if (from > 0)
        lines.remove(0, from);
}

bool isAckWord(const QString &text)
{
    const QString t = text.trimmed().toLower();
    return t == u"saved" || t == u"ok" || t == u"success";
}

} // namespace

QStringList BugReportService::pendingLines(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readPendingLines(buffer);
}

QStringList BugReportService::readPendingLines(QIODevice &device)
{
    // The newest reports so far with their sizes; the oldest go as soon as the bounds are passed.
    std::deque<std::pair<QString, qint64>> newest;
    qint64 held = 0;
    QByteArray line;
    bool overlong = false; // the line being read is past the limit: skipped to its end
    const auto endLine = [&newest, &held, &line, &overlong] {
        if (!overlong) {
            const QString trimmed = QString::fromUtf8(line).trimmed();
            if (!trimmed.isEmpty()) {
                const qint64 size = utf8Size(trimmed);
                newest.emplace_back(trimmed, size);
                held += size;
                while (newest.size() > size_t(kMaxPendingReports) || held > kMaxPendingBytes) {
                    held -= newest.front().second;
                    newest.pop_front();
                }
            }
        }
        line.clear();
        overlong = false;
    };
    for (;;) {
        const QByteArray piece = device.read(kPendingReadPiece);
        if (piece.isEmpty())
            break;
        qsizetype from = 0;
        while (from < piece.size()) {
            const qsizetype end = piece.indexOf('\n', from);
            const qsizetype stop = end < 0 ? piece.size() : end;
            if (!overlong) {
                if (line.size() + (stop - from) > kMaxPendingLineBytes) {
                    overlong = true;
                    line.clear();
                } else {
                    line.append(piece.constData() + from, stop - from);
                }
            }
            if (end < 0)
                break;
            endLine();
            from = end + 1;
        }
    }
    endLine();
    QStringList lines;
    lines.reserve(qsizetype(newest.size()));
    for (auto &entry : newest)
        lines.append(std::move(entry.first));
    return lines;
}

bool BugReportService::isAckSuccess(const QString &body)
{
    if (body.trimmed().isEmpty())
        return false;
    const std::optional<boost::json::value> decoded = JsonText::tryParse(body);
    if (!decoded)
        return isAckWord(body);
    if (!decoded->is_object())
        return false;
    const boost::json::object &o = decoded->get_object();
    if (Lenient::readAck(JsonText::find(o, "flag")) || Lenient::readAck(JsonText::find(o, "status"))
        || Lenient::readAck(JsonText::find(o, "logged")))
        return true;
    const boost::json::value *message = JsonText::find(o, "message");
    return message && isAckWord(JsonText::textForm(*message));
}

namespace {

// The report without what names the user (their id and the digest of their session), for a base
// that may not have them. A line that holds neither, or is no JSON object, goes as it is.
QString withoutUser(const QString &line)
{
    std::optional<boost::json::value> decoded = JsonText::tryParse(line);
    if (!decoded || !decoded->is_object())
        return line;
    boost::json::object &report = decoded->get_object();
    bool named = false;
    for (const char *key : {"user_id", "session_id"}) {
        if (auto *value = report.if_contains(key); value && !value->is_null()) {
            *value = nullptr;
            named = true;
        }
    }
    return named ? JsonText::compact(*decoded) : line;
}

} // namespace

QCoro::Task<bool> BugReportService::sendWithFallback(QString apiBase, QString line)
{
    OrderedTextMap headers;
    const PersistedState state = co_await m_stateStore.load();
    // The session and the user's id go only to a base the client itself uses with that session;
    // any other base (a plain http one while https is asked for, another origin) gets the report
    // without them.
    const bool mayName = TarvioApiClient::maySendSession(apiBase, state.apiBase);
    if (mayName && state.session && state.session->isValid()) {
        headers.append({QStringLiteral("x-qz-user-id"), QString::number(state.session->userId)});
        headers.append({QStringLiteral("x-qz-session"), state.session->sessionToken});
    }
    const QString body = mayName ? line : withoutUser(line);
    for (const char *path : kEndpoints) {
        SignedRequestInput input;
        input.apiBase = apiBase;
        input.path = QString::fromLatin1(path);
        input.method = QStringLiteral("POST");
        input.headers = headers;
        input.bodyJson = body;
        try {
            const QString answer = co_await m_apiClient->signedRequest(input);
            if (isAckSuccess(answer))
                co_return true;
        } catch (...) {
        }
    }
    co_return false;
}

void BugReportService::appendPendingLine(const QString &line) const
{
    const QString path = DesktopAppPaths::pendingBugReportsFile();
    try {
        AtomicFile::makePrivateFolder(QFileInfo(path).absolutePath());
    } catch (const FileSystemError &) {
        KeptFileNotices::saveFailed(path, false);
        throw;
    }
    QFile file(path);
    // Unbuffered: each write reaches the file at once and says whether it did.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        KeptFileNotices::saveFailed(path, file.error() == QFileDevice::ResourceError);
        throw FileSystemError(QStringLiteral("cannot open %1").arg(path));
    }
    file.setPermissions(AtomicFile::kPrivateFile);
    QByteArray bytes;
    // A line torn by an earlier crash must not swallow this one.
    const qint64 before = file.size();
    if (before > 0 && file.seek(before - 1) && file.peek(1) != "\n")
        bytes.append('\n');
    bytes.append(line.toUtf8());
    bytes.append('\n');
    file.seek(before);
    if (const auto failure = AtomicFile::writeThrough(file, bytes)) {
        // What got in of the line goes again: the file stays as it was.
        file.resize(before);
        AtomicFile::syncToDisk(file);
        KeptFileNotices::saveFailed(path, failure->noSpace);
        throw FileSystemError(QStringLiteral("cannot write %1: %2").arg(path, failure->reason), failure->noSpace);
    }
    KeptFileNotices::saveSucceeded(path);
}

bool BugReportService::FileOpTurn::await_ready()
{
    if (service->m_fileOpBusy)
        return false;
    service->m_fileOpBusy = true;
    return true;
}

void BugReportService::FileOpTurn::await_suspend(std::coroutine_handle<> handle)
{
    service->m_fileOpWaiters.push_back(handle);
}

void BugReportService::finishFileOp()
{
    if (m_fileOpWaiters.empty()) {
        m_fileOpBusy = false;
        return;
    }
    // The next operation takes over the turn; it resumes from the event loop, not from inside
    // the one that just ended.
    const std::coroutine_handle<> next = m_fileOpWaiters.front();
    m_fileOpWaiters.pop_front();
    QMetaObject::invokeMethod(
        &m_context, [next] { next.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<> BugReportService::appendPendingLineAsync(QString line)
{
    co_await fileOpTurn();
    std::exception_ptr failure;
    try {
        appendPendingLine(line);
    } catch (...) {
        failure = std::current_exception();
    }
    finishFileOp();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> BugReportService::flushPending(QString apiBase)
{
    co_await fileOpTurn();
    try {
        co_await flushLocked(apiBase);
    } catch (...) {
    }
    finishFileOp();
}

// A flush part-way: the reports it read, how many of them were delivered, and what the file
// holds of them and past them.
struct BugReportService::FlushProgress
{
    QStringList lines; // as read by the flush, oldest first
    qsizetype delivered = 0; // the first `delivered` lines were acknowledged
    qsizetype keptFrom = 0; // the file holds the lines from this one on
    qint64 readUpTo = 0; // what follows in the file was stored meanwhile
    QStringList storedMeanwhile; // stored at once while the flush sent, already read back
    qint64 keptBytes = 0; // the size of the undelivered lines
    qint64 writtenAtMs = 0;
};

void BugReportService::writeBackPending(const QString &path, FlushProgress &progress)
{
    // A fatal report may have been appended at once while the lines were being sent: keep it.
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() > progress.readUpTo && file.seek(progress.readUpTo)) {
            progress.storedMeanwhile.append(readPendingLines(file));
            keepNewest(progress.storedMeanwhile);
        }
    }
    QStringList kept = progress.lines.mid(progress.delivered) + progress.storedMeanwhile;
    keepNewest(kept);
    progress.keptFrom = progress.delivered;
    progress.writtenAtMs = Scheduler::current().monotonicMs();
    if (kept.isEmpty()) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw FileSystemError(QStringLiteral("cannot remove %1").arg(path));
        progress.readUpTo = 0;
        return;
    }
    // Encoded line by line: the reports are not held once more as one text.
    qint64 size = 0;
    for (const QString &line : std::as_const(kept))
        size += utf8Size(line) + 1;
    QByteArray bytes;
    bytes.reserve(qsizetype(size));
    for (const QString &line : std::as_const(kept)) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    AtomicFile::write(path, bytes);
    progress.readUpTo = bytes.size();
}

QCoro::Task<> BugReportService::flushLocked(QString apiBase)
{
    QString base = apiBase.trimmed(); // _resolveApiBase
    if (base.isEmpty()) {
        const PersistedState state = co_await m_stateStore.load();
        base = state.apiBase.value_or(QString()).trimmed();
    }
    if (base.isEmpty())
        co_return;
    const QString path = DesktopAppPaths::pendingBugReportsFile();
    if (!QFileInfo::exists(path))
        co_return;
    FlushProgress progress;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw FileSystemError(QStringLiteral("cannot read %1").arg(path));
        progress.lines = readPendingLines(file);
        progress.readUpTo = file.pos();
    }
    if (progress.readUpTo == 0) {
        QFile::remove(path);
        co_return;
    }
    for (const QString &line : std::as_const(progress.lines))
        progress.keptBytes += utf8Size(line) + 1;
    progress.writtenAtMs = Scheduler::current().monotonicMs();
    // One report after another at a steady pace, not a burst of them at start-up. Each delivered
    // report leaves the file soon after, so that a flush cut short (the client quits, the process
    // is killed) leaves the next start only what was not delivered.
    while (progress.delivered < progress.lines.size()) {
        if (progress.delivered > 0)
            co_await Scheduler::current().sleep(kFlushSpacing);
        const QString line = progress.lines.at(progress.delivered);
        const bool acknowledged = co_await sendWithFallback(base, line);
        if (!acknowledged)
            break;
        ++progress.delivered;
        progress.keptBytes -= utf8Size(line) + 1;
        const qint64 sinceWritten = Scheduler::current().monotonicMs() - progress.writtenAtMs;
        if (progress.keptBytes <= kFlushRewriteBytes || sinceWritten >= kFlushRewriteInterval.count())
            writeBackPending(path, progress);
    }
    // The file is written back unless the last step left it as it should be (what was stored
    // since then follows in it); a flush that delivered nothing still drops the blank lines and
    // the reports past the cap.
    if (progress.keptFrom != progress.delivered || progress.delivered == 0)
        writeBackPending(path, progress);
}
