/*
 * Turns failure codes into the Persian sentences the user reads, through separate lookups that do
 * not call one another. Two of them sort a code into a group by exact match and then by prefix:
 * one ends in the caller's fallback, the other picks among the wordings of a topic. The third is a
 * plain table of single codes. An unknown code therefore gives the fallback, the topic's general
 * text or an empty string, depending on which lookup was asked.
 */
#include "core/network/failure_messages.h"

#include <QHash>

namespace FailureMessages {

QString homeUnavailable()
{
    return QStringLiteral("دریافت اطلاعات صفحه اصلی انجام نشد. لطفا دوباره تلاش کنید.");
}

QString singleNotAnObject()
{
    return QStringLiteral("اطلاعات کامل عنوان دریافت نشد.");
}

QString forCode(const QString &code, const QString &fallback)
{
    if (code == u"NETWORK_PERMISSION_DENIED")
        return QStringLiteral("دسترسی شبکه برای اپ غیرفعال است. لطفا اپ را کامل ببندید و دوباره اجرا کنید.");
    // A secure connection refused (most often a certificate that is not trusted) is not a network
    // that is down: trying again in a few minutes will not help.
    if (code == u"NETWORK_TLS_ERROR")
        return QStringLiteral("اتصال امن به سرور برقرار نشد.");
    if (code == u"NETWORK_TIMEOUT" || code == u"NETWORK_SOCKET_ERROR" || code == u"NETWORK_HTTP_ERROR"
        || code == u"NETWORK_RETRY_EXHAUSTED")
        return QStringLiteral("ارتباط با سرور برقرار نشد. اینترنت یا VPN را بررسی کنید و دوباره تلاش کنید.");
    if (code == u"BOOTSTRAP_UNAVAILABLE" || code == u"BOOTSTRAP_ADDRESS_UNAVAILABLE"
        || code == u"BOOTSTRAP_ADDRESS_INVALID")
        return QStringLiteral("آدرس سرور در دسترس نیست. چند دقیقه دیگر تلاش کنید.");
    // Only codes that begin this way match: "HTTP_502" does, while "NETWORK_HTTP_ERROR" was
    // already answered above. The exact address codes above do not carry the longer "FAIL_"
    // prefix, so the two groups stay apart.
    if (code.startsWith(QLatin1String("HTTP_")) || code.startsWith(QLatin1String("BOOTSTRAP_ADDRESS_FAIL_")))
        return QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.");
    return fallback;
}

namespace {

// Counts a refused secure connection as a network failure, where forCode words it apart.
// "NETWORK_PERMISSION_DENIED" is not in this group, so forTitleCode gives it the topic's general
// text.
bool isTitleNetworkCode(const QString &code)
{
    return code == u"NETWORK_TIMEOUT" || code == u"NETWORK_SOCKET_ERROR" || code == u"NETWORK_HTTP_ERROR"
        || code == u"NETWORK_RETRY_EXHAUSTED" || code == u"NETWORK_TLS_ERROR";
}

// One topic's three wordings. The initialisers in titleTexts go by position, so reordering these
// fields would swap messages without a compile error. The pointers refer to string literals, which
// last as long as the program, so returning the struct by value is enough.
struct TitleTexts
{
    const char16_t *network;
    const char16_t *http;
    const char16_t *other;
};

TitleTexts titleTexts(TitleTopic topic)
{
    switch (topic) {
    case TitleTopic::detail:
        return {u"دریافت اطلاعات سینگل با خطای شبکه مواجه شد. دوباره تلاش کنید.",
                u"سرور در دریافت اطلاعات سینگل پاسخ مناسب نداد.", u"دریافت اطلاعات کامل عنوان انجام نشد."};
    case TitleTopic::comments:
        return {u"ارتباط با بخش دیدگاه\u200Cها برقرار نشد. دوباره تلاش کنید.",
                u"سرور در دریافت/ارسال دیدگاه پاسخ مناسب نداد.", u"عملیات دیدگاه\u200Cها انجام نشد."};
    case TitleTopic::vote:
        return {u"ثبت رای با خطای شبکه مواجه شد. دوباره تلاش کنید.", u"سرور در ثبت رای پاسخ مناسب نداد.",
                u"ثبت رای انجام نشد."};
    // Leaves the switch for the return below it, which also gives the function a result should the
    // value match no case. With no default label, compilers can warn when a new topic is not
    // handled here.
    case TitleTopic::downloads:
        break;
    }
    return {u"دریافت باکس دانلود با خطای شبکه مواجه شد. دوباره تلاش کنید.",
            u"سرور در دریافت باکس دانلود پاسخ مناسب نداد.", u"دریافت لینک\u200Cهای دانلود انجام نشد."};
}

const QHash<QString, QString> &fixedTexts()
{
    // Built once, on the first call, and shared by reference afterwards; C++ makes this
    // initialisation safe when threads race to it.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("SINGLE_PARSE_ERROR"), QStringLiteral("پاسخ سینگل قابل پردازش نبود.")},
        {QStringLiteral("COMMENTS_PARSE_ERROR"), QStringLiteral("پاسخ دیدگاه\u200Cها قابل پردازش نبود.")},
        {QStringLiteral("COMMENTS_SEND_PARSE_ERROR"), QStringLiteral("پاسخ ارسال دیدگاه قابل پردازش نبود.")},
        {QStringLiteral("COMMENTS_VOTE_PARSE_ERROR"), QStringLiteral("پاسخ ثبت رای دیدگاه قابل پردازش نبود.")},
        {QStringLiteral("POST_VOTE_PARSE_ERROR"), QStringLiteral("پاسخ ثبت رای عنوان قابل پردازش نبود.")},
        {QStringLiteral("DOWNLOAD_PARSE_ERROR"), QStringLiteral("پاسخ باکس دانلود قابل پردازش نبود.")},
        {QStringLiteral("PLAYLINKS_PARSE_ERROR"), QStringLiteral("پاسخ نمایش قسمت\u200Cها قابل پردازش نبود.")},
        {QStringLiteral("EPISODES_PARSE_ERROR"), QStringLiteral("پاسخ لیست قسمت\u200Cها قابل پردازش نبود.")},
        {QStringLiteral("TRAILER_PARSE_ERROR"), QStringLiteral("پاسخ لینک تریلر قابل پردازش نبود.")},
        {QLatin1String(kUpdateVersionUnknown), QStringLiteral("نسخه فعلی برنامه قابل تشخیص نیست.")},
        {QLatin1String(kUpdateAnswerInvalid), QStringLiteral("پاسخ بررسی بروزرسانی نامعتبر است.")},
        {QLatin1String(kUpdateLinkMissing), QStringLiteral("لینک دانلود نسخه جدید در دسترس نیست.")},
        {QLatin1String(kUpdateLinkInvalid), QStringLiteral("لینک دانلود نسخه جدید معتبر نیست.")},
        {QLatin1String(kUpdateLaunchFailed),
         QStringLiteral("فایل بروزرسانی دانلود شد اما اجرای نصب\u200Cکننده انجام نشد.")},
    };
    return texts;
}

} // namespace

// The tests go from network to HTTP to the rest. For the vote topic, "NETWORK_TIMEOUT" takes the
// first text, "HTTP_500" the second and "POST_VOTE_PARSE_ERROR" the third; the table's more exact
// wording for that last code comes only from forFixedCode.
QString forTitleCode(TitleTopic topic, const QString &code)
{
    const TitleTexts texts = titleTexts(topic);
    if (isTitleNetworkCode(code))
        return QString::fromUtf16(texts.network);
    if (code.startsWith(QLatin1String("HTTP_")))
        return QString::fromUtf16(texts.http);
    return QString::fromUtf16(texts.other);
}

QString forFixedCode(const QString &code)
{
    // QHash::value gives a default-constructed, empty string for a code not in the table, so
    // callers can test for that.
    return fixedTexts().value(code);
}

QString updateDownloadStatus(int status)
{
    // A status of 404 puts "404" in place of %1; the number is not checked here.
    return QStringLiteral("دانلود نسخه جدید با خطای %1 متوقف شد.").arg(status);
}

} // namespace FailureMessages
