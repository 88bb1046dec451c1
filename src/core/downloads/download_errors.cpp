/*
 * Turns the exception that ended a download into one short Persian sentence for the user. The
 * worker hands the caught error to mapDownloadError, which picks a text by exception type and, for
 * socket and file errors, by searching the error's words. HTTP errors take another path: the
 * worker builds their text with httpErrorMessage when it throws, and the mapping only passes it
 * through safeUserMessage. The functions share no mutable state, but the order of handlers and of
 * word groups decides the answer when several fit.
 */
#include "core/downloads/download_errors.h"

#include <QRegularExpression>
#include <initializer_list>

// Empty parts are left out with their punctuation, for example "Cannot create directory, path =
// '/a' (OS Error: Permission denied)". The permission and path checks search this whole line.
QString DownloadFileSystemError::fullDescription() const
{
    QString out = message();
    if (!m_path.isEmpty())
        out += QStringLiteral(", path = '") + m_path + u'\'';
    if (!m_osError.isEmpty())
        out += QStringLiteral(" (OS Error: ") + m_osError + u')';
    return out;
}

namespace DownloadErrorTexts {

namespace {

// Only the text is lowered, so each piece must be written in lower case. Pieces match anywhere,
// even inside a longer word.
bool containsAny(const QString &text, std::initializer_list<const char16_t *> pieces)
{
    const QString lower = text.toLower();
    for (const char16_t *p : pieces)
        if (lower.contains(QString::fromUtf16(p)))
            return true;
    return false;
}

} // namespace

// The worker calls this for statuses outside 200 to 299, so an unlisted one such as 302 or 416
// gets the general text with its number.
QString httpErrorMessage(int status)
{
    if (status == 401 || status == 403)
        return QStringLiteral("دسترسی دانلود ندارید (401/403).");
    if (status == 404)
        return QStringLiteral("لینک دانلود پیدا نشد (404).");
    if (status == 429)
        return QStringLiteral("تعداد درخواست زیاد است؛ کمی بعد دوباره تلاش کنید (429).");
    if (status >= 500 && status <= 599)
        return QStringLiteral("سرور دانلود پاسخ\u200cگو نیست (5xx).");
    return QStringLiteral("خطای دانلود (HTTP ") + QString::number(status) + u')';
}

// The first matching group wins: "DNS lookup timed out" is told as no internet connection, not as
// a timeout, because "dns" is tested earlier.
QString socketErrorMessage(const QString &message, const QString &osError)
{
    const QString text = message + u' ' + osError;
    if (containsAny(
            text,
            {u"failed host lookup", u"name or service not known", u"nodename nor servname", u"unknown host", u"dns"}))
        return QStringLiteral("ارتباط اینترنت برقرار نیست.");
    if (containsAny(text, {u"timed out", u"timeout"}))
        return QStringLiteral("زمان پاسخ سرور به پایان رسید.");
    if (containsAny(text, {u"connection refused", u"actively refused", u"refused", u"econnrefused"}))
        return QStringLiteral("اتصال به سرور دانلود برقرار نشد.");
    if (containsAny(text, {u"network is unreachable", u"no route to host", u"unreachable"}))
        return QStringLiteral("ارتباط اینترنت برقرار نیست.");
    return QStringLiteral("اتصال به سرور دانلود برقرار نشد.");
}

QString safeUserMessage(const QString &text, const QString &fallback)
{
    // Line breaks and runs of spaces become single spaces, so the message stays on one line.
    QString s = text.simplified();
    if (s.isEmpty())
        return fallback;
    static const QRegularExpression address(QStringLiteral("https?://\\S*"));
    s.remove(address);
    s = s.trimmed();
    // A text that was nothing but an address is empty by now.
    if (s.isEmpty())
        return fallback;
    // The dots come on top of the limit: 100 characters become at most 91.
    if (s.size() > 88)
        return s.left(88).trimmed() + QStringLiteral("...");
    return s;
}

bool isPermissionError(const QString &fullDescription)
{
    return containsAny(
        fullDescription,
        {u"permission denied", u"operation not permitted", u"access is denied", u"eacces", u"eperm", u"not permitted"});
}

bool isPathUnavailableError(const QString &fullDescription)
{
    return containsAny(fullDescription,
                       {u"no such file or directory", u"cannot find the path",
                        u"the system cannot find the path specified", u"directory does not exist", u"path not found"});
}

bool isNoSpaceError(const QString &message, const QString &osError)
{
    return containsAny(message + u' ' + osError, {u"no space", u"disk full", u"فضا", u"28"});
}

// The error must not be null, since rethrowing a null exception_ptr is undefined; the worker calls
// this only when it caught one. Derived types need their handlers before their bases, or
// DownloadFileSystemError would be caught as FileSystemError and lose its path and system error.
QString mapDownloadError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DownloadHttpError &e) {
        return safeUserMessage(e.message, QStringLiteral("خطا در دانلود"));
    } catch (const DownloadTransportError &e) {
        switch (e.kind) {
        case DownloadTransportError::Kind::Tls:
            return QStringLiteral("اتصال امن دانلود برقرار نشد.");
        case DownloadTransportError::Kind::Format:
            return QStringLiteral("لینک دانلود نامعتبر است.");
        case DownloadTransportError::Kind::Timeout:
            return QStringLiteral("زمان پاسخ سرور به پایان رسید.");
        case DownloadTransportError::Kind::Protocol:
            return QStringLiteral("پاسخ سرور دانلود نامعتبر بود.");
        case DownloadTransportError::Kind::Socket:
            return socketErrorMessage(e.message, e.osError);
        }
    } catch (const DownloadFileMissingError &) {
        return QStringLiteral("فایل دانلود در مسیر ذخیره پیدا نشد.");
    } catch (const DownloadFileChangedError &) {
        return QStringLiteral("فایل دانلود در مسیر ذخیره تغییر کرد.");
    } catch (const DownloadFileBusyError &) {
        return QStringLiteral("این فایل در حال دانلود در اجرای دیگری از برنامه است.");
    } catch (const DownloadFileSystemError &e) {
        const QString full = e.fullDescription();
        // The path is kept out of this check, so digits in a folder name cannot match the "28"
        // piece.
        if (isNoSpaceError(e.message(), e.osError()))
            return QStringLiteral("فضای کافی برای دانلود ندارید.");
        if (isPermissionError(full))
            return QStringLiteral("دسترسی لازم برای ذخیره فایل وجود ندارد.");
        if (isPathUnavailableError(full))
            return QStringLiteral("مسیر ذخیره دانلود در دسترس نیست.");
        return QStringLiteral("خطا در ذخیره فایل دانلود.");
    } catch (const FileSystemError &e) {
        const QString full = e.message();
        if (isNoSpaceError(e.message(), QString()))
            return QStringLiteral("فضای کافی برای دانلود ندارید.");
        if (isPermissionError(full))
            return QStringLiteral("دسترسی لازم برای ذخیره فایل وجود ندارد.");
        if (isPathUnavailableError(full))
            return QStringLiteral("مسیر ذخیره دانلود در دسترس نیست.");
        return QStringLiteral("خطا در ذخیره فایل دانلود.");
    } catch (const std::exception &e) {
        const QString full = QString::fromUtf8(e.what());
        if (isPermissionError(full))
            return QStringLiteral("دسترسی لازم برای ذخیره فایل وجود ندارد.");
        if (isPathUnavailableError(full))
            return QStringLiteral("مسیر ذخیره دانلود در دسترس نیست.");
        // Unrecognised exception text can reach the user here, hence the address removal and
        // length limit.
        return safeUserMessage(full, QStringLiteral("دانلود ناموفق بود."));
    } catch (...) {
    }
    // Reached by exceptions of types not handled above.
    return QStringLiteral("دانلود ناموفق بود.");
}

} // namespace DownloadErrorTexts
