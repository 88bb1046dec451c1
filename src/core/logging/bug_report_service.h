#pragma once

#include "core/logging/framework_errors.h"
#include "core/models/persisted_state.h"
#include "core/network/tarvio_api_client.h"
#include "core/storage/persisted_state_store.h"
#include "core/version/app_versioning.h"

#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringList>
#include <boost/json/object.hpp>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>

// The process-wide error reporter: turns an error into one flat JSON report, drops a repeat of the
// same error within 3 s, posts it to the first of four endpoints that acknowledges, and keeps what
// could not be delivered in "pending_bug_reports.jsonl" until a later flush delivers it. A fatal
// report is on disk before any network work. Nothing here ever fails towards its caller.
class BugReportService
{
public:
    static BugReportService &instance();
    BugReportService(const BugReportService &) = delete;
    BugReportService &operator=(const BugReportService &) = delete;

    static constexpr auto kRepeatWindow = std::chrono::milliseconds(3'000);
    // What a flush keeps of the pending file: the newest reports, at most this many and at most
    // kMaxPendingBytes of them (older ones are dropped when the file is written back), so that
    // what it holds in memory stays small however long the reports are.
    static constexpr int kMaxPendingReports = 300;
    static constexpr qint64 kMaxPendingBytes = 4 * 1024 * 1024;
    // A stored line longer than this is no report of ours (a torn or foreign file) and is dropped.
    static constexpr qint64 kMaxPendingLineBytes = 256 * 1024;
    // The pending file is read in pieces of this size.
    static constexpr qint64 kPendingReadPiece = 64 * 1024;
    // The pause between two reports that a flush sends.
    static constexpr auto kFlushSpacing = std::chrono::milliseconds(250);
    // A flush takes the delivered reports out of the file as it goes: after each one while what
    // stays is at most kFlushRewriteBytes, otherwise at most once per kFlushRewriteInterval.
    static constexpr qint64 kFlushRewriteBytes = 1024 * 1024;
    static constexpr auto kFlushRewriteInterval = std::chrono::milliseconds(1'000);
    // The source name of every error the toolkit's hook caught.
    static const QString kFrameworkSource;

    // Installs the toolkit's error hook (chained after the previous one), the last-resort hook
    // (terminate handler; on Windows also the unhandled-exception filter) and the error guard's
    // sink for unawaited work. Only the first call does anything.
    QCoro::Task<> installGlobalHandlers();

    QCoro::Task<> captureError(std::exception_ptr error, QString stack, QString severity, QString source,
                               std::optional<QString> action = std::nullopt, bool persistBeforeSend = false);
    QCoro::Task<> reportBootstrapError(std::exception_ptr error, QString stack);
    QCoro::Task<> captureFrameworkError(FrameworkErrors::Details details);
    QCoro::Task<> flushPending(QString apiBase);

    // The error guard's sink: reports an exception that escaped unawaited work as "fatal" from
    // the given source, stored before it is sent. Starts the report without waiting.
    static void reportGuardedError(std::exception_ptr error, const QString &source);
    // Stores a fatal report at once, with no network work (for a process about to end).
    void storeFatalNow(std::exception_ptr error, const QString &stack, const QString &source) noexcept;

    // The current stack trace as text.
    static QString currentStackTrace();

    // The steps, shared with the pending file's reader and its fuzz target.
    static bool isAckSuccess(const QString &body);
    // The reports of the pending file: its non-blank lines of UTF-8 text, trimmed, the newest
    // kMaxPendingReports of them whose UTF-8 bytes add up to at most kMaxPendingBytes, without
    // lines longer than kMaxPendingLineBytes. No more than that is held while the file is read.
    static QStringList pendingLines(const QByteArray &bytes);
    // The same, read from the device's position to its end in pieces of kPendingReadPiece.
    static QStringList readPendingLines(QIODevice &device);
    static QString extractTopFrame(const QString &stack);
    static bool shouldIgnoreFrameworkError(const FrameworkErrors::Details &details);
    static bool isHandledImageLoadingException(std::exception_ptr error);
    // The type name and the text form of an error.
    static QString errorTypeName(std::exception_ptr error);
    static QString errorText(std::exception_ptr error);

private:
    BugReportService();

    struct FileOpTurn
    {
        BugReportService *service;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept { }
    };

    boost::json::object buildPayload(std::exception_ptr error, const QString &stack,
                                     const std::optional<Session> &session, const QString &severity,
                                     const QString &source, const std::optional<QString> &action) const;
    bool shouldSuppressDuplicate(const boost::json::object &payload);
    QCoro::Task<bool> sendWithFallback(QString apiBase, QString line);
    void appendPendingLine(const QString &line) const;
    QCoro::Task<> appendPendingLineAsync(QString line);
    QCoro::Task<> flushLocked(QString apiBase);
    struct FlushProgress;
    // Writes the pending file back with the reports of the flush not yet delivered and those
    // stored at once meanwhile (or removes it when none are left).
    static void writeBackPending(const QString &path, FlushProgress &progress);
    FileOpTurn fileOpTurn() { return FileOpTurn{this}; }
    void finishFileOp();

    std::unique_ptr<TarvioApiClient> m_apiClient;
    PersistedStateStore m_stateStore;
    bool m_installed = false;
    bool m_fileOpBusy = false;
    std::deque<std::coroutine_handle<>> m_fileOpWaiters;
    std::optional<AppPackageVersion> m_packageVersion;
    std::optional<QString> m_lastFingerprint;
    qint64 m_lastFingerprintAtMs = 0;
    QObject m_context;
};
