/*
 * Turns exceptions into JSON reports, drops immediate repeats, and sends each report or appends it
 * to the pending file. Ordinary errors go through captureError, a coroutine that loads the state,
 * builds the payload and sends it, while storeFatalNow does the same work synchronously and stops
 * at the append, because a dying process cannot wait for the network. installGlobalHandlers
 * connects these two routes to the framework error handler, the detached-task sink, the terminate
 * handler and, on Windows, the unhandled exception filter. Both routes share one instance with its
 * cached package version and last fingerprint.
 */
#include "core/logging/bug_report_service.h"
#include "core/async/detached.h"
#include "core/json/json_text.h"
#include "core/json/lenient.h"
#include "core/network/http_client.h"
#include "core/network/tarvio_api_exception.h"
#include "core/storage/desktop_app_paths.h"
#include "core/time/scheduler.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSysInfo>
#include <boost/core/demangle.hpp>
#include <boost/stacktrace.hpp>
#include <exception>
#include <sstream>
#include <typeinfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

const QString BugReportService::kFrameworkSource = QStringLiteral("qt_event_loop");

namespace {

std::optional<QString> _normalizeString(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

qint64 nowMs()
{
    return Scheduler::current().nowUtc().toMSecsSinceEpoch();
}

QString _buildEventId()
{
    // The bound is exclusive, and the number is written in hex: 255 at time 5000 gives
    // "desktop-5000-ff". It tells apart events of the same millisecond.
    const quint32 random = QRandomGenerator::global()->bounded(2'147'483'647u);
    return QStringLiteral("desktop-%1-%2").arg(nowMs()).arg(QString::number(random, 16));
}

QString _deviceModel()
{
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("windows") : host + QStringLiteral(" (windows)");
}

QString osVersionText()
{
#ifdef Q_OS_WIN
    return QSysInfo::prettyProductName() + QLatin1Char(' ') + QSysInfo::kernelVersion();
#else
    return QSysInfo::prettyProductName();
#endif
}

// Keeps the handler that std::set_terminate replaced, so that onTerminate can pass control on to
// it; null until installGlobalHandlers has got that far.
std::terminate_handler &previousTerminate()
{
    static std::terminate_handler h = nullptr;
    return h;
}

[[noreturn]] void onTerminate()
{
    // Limits this handler to one report per process, even if storing it ends in terminate again.
    // std::current_exception() is null when terminate was called without an exception, and the
    // report's type is then "UnknownError".
    static bool entered = false;
    if (!entered) {
        entered = true;
        BugReportService::instance().storeFatalNow(std::current_exception(), BugReportService::currentStackTrace(),
                                                   QStringLiteral("platform_dispatcher"));
    }
    if (previousTerminate())
        previousTerminate()();
    // A terminate handler must not return, so this ends the process when there was no previous
    // handler or it came back.
    std::abort();
}

#ifdef Q_OS_WIN
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *info)
{
    // A structured exception is no C++ exception, so one is made for buildPayload to take a type
    // and text from. Code 0xC0000005 reads "unhandled exception 0xc0000005"; a missing record
    // reads as eight zeros.
    const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    const auto error = std::make_exception_ptr(std::runtime_error(
        QStringLiteral("unhandled exception 0x%1").arg(code, 8, 16, QLatin1Char('0')).toStdString()));
    BugReportService::instance().storeFatalNow(error, BugReportService::currentStackTrace(),
                                               QStringLiteral("platform_dispatcher"));
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

} // namespace

BugReportService &BugReportService::instance()
{
    // Created on first use and never deleted, so handlers that fire during static destruction
    // still find a live object.
    static BugReportService *service = new BugReportService();
    return *service;
}

BugReportService::BugReportService() : m_apiClient(std::make_unique<TarvioApiClient>(new HttpClient()))
{ }

QString BugReportService::currentStackTrace()
{
    // The crash handlers take the trace before they enter storeFatalNow, outside its try block, so
    // a failure here has to end as an empty string.
    try {
        std::ostringstream out;
        out << boost::stacktrace::stacktrace();
        return QString::fromStdString(out.str()).trimmed();
    } catch (...) {
        return QString();
    }
}

QString BugReportService::errorTypeName(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("UnknownError");
    try {
        // Rethrowing is the way to look inside an exception_ptr. typeid on the caught reference
        // gives the dynamic type, as "std::runtime_error"; something thrown that is no
        // std::exception, such as an int, is "UnknownError".
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromStdString(boost::core::demangle(typeid(e).name()));
    } catch (...) {
        return QStringLiteral("UnknownError");
    }
}

QString BugReportService::errorText(std::exception_ptr error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

QString BugReportService::extractTopFrame(const QString &stack)
{
    // Takes the first line that is not blank, without its line ending: "\r\n 0# main\r\n" gives
    // "0# main". shouldSuppressDuplicate uses it in place of the whole stack.
    const QStringList lines = stack.trimmed().split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return QString();
}

// Each key is written in either case, with null where the value is not known, so reports keep one
// set of keys whether or not there is a session, an action or a package version.
boost::json::object BugReportService::buildPayload(std::exception_ptr error, const QString &stack,
                                                   const std::optional<Session> &session, const QString &severity,
                                                   const QString &source, const std::optional<QString> &action) const
{
    namespace json = boost::json;
    const QString type = errorTypeName(error);
    const QString text = errorText(error).trimmed(); // _messageForError
    json::object p;
    p["platform"] = "win";
    p["source"] = JsonText::toJsonString(source);
    p["type"] = JsonText::toJsonString(type);
    // An error without text repeats its type here, so the message is not empty.
    p["message"] = JsonText::toJsonString(text.isEmpty() ? type : text);
    p["stack"] = JsonText::toJsonString(stack.trimmed());
    p["severity"] = JsonText::toJsonString(severity);
    p["event_id"] = JsonText::toJsonString(_buildEventId());
    // The token itself never leaves the machine in a report: only its SHA-256 digest.
    if (session)
        p["session_id"] = JsonText::toJsonString(QString::fromLatin1(
            QCryptographicHash::hash(session->sessionToken.toUtf8(), QCryptographicHash::Sha256).toHex()));
    else
        p["session_id"] = nullptr;
    if (session)
        p["user_id"] = session->userId;
    else
        p["user_id"] = nullptr;
    p["screen"] = nullptr;
    p["route"] = nullptr;
    if (const std::optional<QString> a = _normalizeString(action))
        p["action"] = JsonText::toJsonString(*a);
    else
        p["action"] = nullptr;
    p["thread"] = "main";
    p["is_main_thread"] = true;
    if (m_packageVersion) {
        p["version_name"] = JsonText::toJsonString(m_packageVersion->version);
        p["version_code"] = m_packageVersion->versionCode;
    } else {
        p["version_name"] = nullptr;
        p["version_code"] = nullptr;
    }
    p["os_version"] = JsonText::toJsonString(QStringLiteral("windows ") + osVersionText());
    p["device_model"] = JsonText::toJsonString(_deviceModel());
    p["network_type"] = "unknown";
    p["timestamp_ms"] = nowMs();
    return p;
}

// Answers whether the report repeats the last one, and otherwise remembers it as the last. Only
// one fingerprint is kept, so A, B, A in quick succession all pass. A suppressed repeat does not
// move the time, so an error that keeps firing is reported again once kRepeatWindow has passed
// since the last accepted one.
bool BugReportService::shouldSuppressDuplicate(const boost::json::object &payload)
{
    const auto text = [&payload](std::string_view key) { return Lenient::readRawText(JsonText::find(payload, key)); };
    // The event id and the timestamp are left out because they differ in each report and no two
    // would ever match.
    const QString joined = text("source") + QLatin1Char('|') + text("type") + QLatin1Char('|') + text("message")
        + QLatin1Char('|') + extractTopFrame(text("stack"));
    const QString fingerprint =
        QString::fromLatin1(QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha1).toHex());
    const qint64 now = nowMs();
    if (m_lastFingerprint == fingerprint && now - m_lastFingerprintAtMs < kRepeatWindow.count())
        return true;
    m_lastFingerprint = fingerprint;
    m_lastFingerprintAtMs = now;
    return false;
}

// Exceptions end here, so a failing report does not raise another error. With persistBeforeSend
// the line is in the file before the first attempt to send; without it the line is stored only if
// delivery fails.
QCoro::Task<> BugReportService::captureError(std::exception_ptr error, QString stack, QString severity, QString source,
                                             std::optional<QString> action, bool persistBeforeSend)
{
    try {
        const PersistedState state = co_await m_stateStore.load();
        if (!m_packageVersion)
            m_packageVersion = co_await AppVersioning::loadPackageVersion();
        const boost::json::object payload = buildPayload(error, stack, state.session, severity, source, action);
        if (shouldSuppressDuplicate(payload))
            co_return;
        const QString line = JsonText::compact(payload);
        // Appends directly instead of waiting for the file turn, so the report is on disk before
        // any network wait. A flush that is running reads such lines back when it rewrites the
        // file.
        if (persistBeforeSend)
            appendPendingLine(line);
        const QString base = state.apiBase.value_or(QString()).trimmed();
        if (!base.isEmpty()) {
            const bool acknowledged = co_await sendWithFallback(base, line);
            if (acknowledged) {
                if (persistBeforeSend)
                    co_await flushPending(base);
                co_return;
            }
        }
        // Reached when there is no base address or no endpoint acknowledged the report. This
        // append waits its turn behind a running flush; a line stored above must not be added a
        // second time.
        if (!persistBeforeSend)
            co_await appendPendingLineAsync(line);
    } catch (...) {
    }
}

// Uses the synchronous loaders and the direct append because the event loop may never run again.
// Being noexcept, it must catch everything: an exception that escaped would call terminate. The
// line stays in the pending file for a later flush.
void BugReportService::storeFatalNow(std::exception_ptr error, const QString &stack, const QString &source) noexcept
{
    try {
        const PersistedState state = m_stateStore.loadNow();
        if (!m_packageVersion)
            m_packageVersion = AppVersioning::packageVersionNow();
        const boost::json::object payload =
            buildPayload(error, stack, state.session, QStringLiteral("fatal"), source, std::nullopt);
        if (shouldSuppressDuplicate(payload))
            return;
        appendPendingLine(JsonText::compact(payload));
    } catch (...) {
    }
}

QCoro::Task<> BugReportService::reportBootstrapError(std::exception_ptr error, QString stack)
{
    try {
        co_await captureError(error, stack, QStringLiteral("error"), QStringLiteral("splash_bootstrap"),
                              QStringLiteral("bootstrap"));
    } catch (...) {
    }
}

QCoro::Task<> BugReportService::captureFrameworkError(FrameworkErrors::Details details)
{
    try {
        // Without a stack in the details, the trace taken here shows where the error was handled,
        // not where it was thrown.
        const QString stack = details.stack ? *details.stack : currentStackTrace();
        co_await captureError(details.error, stack, QStringLiteral("error"), kFrameworkSource, details.context);
    } catch (...) {
    }
}

void BugReportService::reportGuardedError(std::exception_ptr error, const QString &source)
{
    // captureError swallows its own exceptions, so running it detached does not hand a new failure
    // back to this sink.
    Detached::run(
        instance().captureError(error, currentStackTrace(), QStringLiteral("fatal"), source, std::nullopt, true));
}

bool BugReportService::isHandledImageLoadingException(std::exception_ptr error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpTransportError &e) {
        // Other transport kinds and other exception types are not rejected here; they fall through
        // to the text test below.
        if (e.kind == HttpTransportError::Kind::Socket || e.kind == HttpTransportError::Kind::Tls
            || e.kind == HttpTransportError::Kind::Protocol)
            return true;
    } catch (...) {
    }
    const QString text = errorText(error).toLower();
    // Compared with lower-cased text, so a new phrase has to be in lower case to match.
    static const char *const phrases[] = {"failed host lookup", "can't assign requested address",
                                          "connection reset by peer", "statuscode: 504"};
    for (const char *phrase : phrases)
        if (text.contains(QLatin1String(phrase)))
            return true;
    return false;
}

bool BugReportService::shouldIgnoreFrameworkError(const FrameworkErrors::Details &details)
{
    // Both must hold: the same network failure in another context is still reported.
    return details.context.trimmed().toLower() == u"resolving an image codec"
        && isHandledImageLoadingException(details.error);
}

QCoro::Task<> BugReportService::installGlobalHandlers()
{
    if (m_installed)
        co_return;
    // Set before the first wait, so a second call made while the version loads returns at once.
    // Installing twice would make the new handlers chain to themselves.
    m_installed = true;
    m_packageVersion = co_await AppVersioning::loadPackageVersion();

    const FrameworkErrors::Handler previous = FrameworkErrors::currentHandler();
    FrameworkErrors::setHandler([previous](const FrameworkErrors::Details &details) {
        // The earlier handler runs first, and what it throws is dropped so that the report is
        // still made.
        if (previous) {
            try {
                previous(details);
            } catch (...) {
            }
        }
        if (!shouldIgnoreFrameworkError(details))
            Detached::run(BugReportService::instance().captureFrameworkError(details));
    });

    previousTerminate() = std::set_terminate(&onTerminate);
#ifdef Q_OS_WIN
    SetUnhandledExceptionFilter(&onUnhandledException);
#endif
    // From here on, what reaches the sink is captured as fatal and stored before it is sent.
    Detached::setSink(&BugReportService::reportGuardedError);
}
