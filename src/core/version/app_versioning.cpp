/*
 * Finds the application's version and converts between version texts and one comparable number.
 * packageVersionNow() asks the installed source, or the platform when there is none: on Windows
 * the version resource of the running executable, elsewhere the build configuration.
 * fromPackageInfo() then derives the display text and the version code from that answer. The load
 * functions build on each other as coroutines, from package version to display version to label,
 * and each passes on the absence of a version as an empty optional.
 */
#include "core/version/app_versioning.h"
#include "core/json/json_text.h"
#include "core/version/build_config.h"

#include <QRegularExpression>
#include <limits>

#ifdef Q_OS_WIN
#include <windows.h>
#include <vector>
#endif

namespace {

AppVersioning::PackageInfoSource &installedSource()
{
    // Built on first use, so a source can be set at any point of start-up. An empty function means
    // the platform is asked.
    static AppVersioning::PackageInfoSource s;
    return s;
}

// A whole decimal integer, optionally signed; none when the text is not one or does not fit.
std::optional<qint64> wholeInteger(const QString &text)
{
    // toLongLong() alone would also accept blanks around the number; the pattern admits just a
    // sign and ASCII digits.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

#ifdef Q_OS_WIN
QString versionString(const std::vector<char> &data, const wchar_t *name)
{
    // Mirrors the entries of the Translation block, pairs of 16-bit words, so the field order and
    // types must stay.
    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    Translation *translations = nullptr;
    UINT size = 0;
    QString block = QStringLiteral("\\StringFileInfo\\040904b0\\");
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations), &size)
        && size >= sizeof(Translation)) {
        // The first translation names the string block, each word as four hex digits: language
        // 0x0409 with code page 0x04b0 gives "040904b0". Without a translation the default above
        // is used.
        block = QStringLiteral("\\StringFileInfo\\%1%2\\")
                    .arg(translations[0].language, 4, 16, QLatin1Char('0'))
                    .arg(translations[0].codePage, 4, 16, QLatin1Char('0'));
    }
    const std::wstring key = (block + QString::fromWCharArray(name)).toStdWString();
    wchar_t *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void **>(&value), &length) || !value)
        return QString();
    // The value points into data, so it is copied out before the buffer goes.
    return QString::fromWCharArray(value).trimmed();
}

std::optional<PackageInfo> windowsPackageInfo()
{
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    // A path that does not fit is cut and the returned length equals the buffer size, so that case
    // counts as a failure too.
    if (n == 0 || n >= std::size(path))
        return std::nullopt;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data()))
        return std::nullopt;
    const QString version = versionString(data, L"ProductVersion");
    if (version.isEmpty())
        return std::nullopt;
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    QString build;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedSize) && fixed)
        build = QString::number(LOWORD(fixed->dwFileVersionLS));
    return PackageInfo{version, build};
}
#endif

} // namespace

void AppVersioning::setPackageInfoSource(PackageInfoSource source)
{
    installedSource() = std::move(source);
}

std::optional<PackageInfo> AppVersioning::platformPackageInfo()
{
#ifdef Q_OS_WIN
    return windowsPackageInfo();
#else
    return PackageInfo{QString::fromUtf8(BuildConfig::versionText()), QString::number(BuildConfig::buildNumber())};
#endif
}

std::optional<AppPackageVersion> AppVersioning::packageVersionNow()
{
    try {
        // The source is called anew each time, and an exception from it ends as no version.
        const std::optional<PackageInfo> info = installedSource() ? installedSource()() : platformPackageInfo();
        if (!info)
            return std::nullopt;
        return fromPackageInfo(*info);
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<AppPackageVersion>> AppVersioning::loadPackageVersion()
{
    // Nothing is awaited here, so the read runs to its end on the calling thread.
    co_return packageVersionNow();
}

AppPackageVersion AppVersioning::fromPackageInfo(const PackageInfo &info)
{
    AppPackageVersion v;
    v.version = info.version.trimmed();
    v.displayVersion = displayVersion(v.version);
    // A build number that is missing, negative or not a whole number counts as 0. The larger code
    // wins: version "1.2.3" with build 45 gives 10203, with build 20000 it gives 20000.
    const qint64 build = std::max<qint64>(0, wholeInteger(info.buildNumber.trimmed()).value_or(0));
    v.versionCode = std::max(build, parseVersionCode(v.version));
    return v;
}

// Drops everything from the first plus sign and the empty parts between dots, and keeps the suffix
// after the first hyphen: "1.2..3-beta-2+45" becomes "1.2.3-beta-2". A text with nothing before
// the hyphen, such as "-beta", gives an empty string.
QString AppVersioning::displayVersion(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QString beforePlus = trimmed.section(QLatin1Char('+'), 0, 0).trimmed();
    if (beforePlus.isEmpty())
        return QString();
    const QStringList pieces = beforePlus.split(QLatin1Char('-'));
    const QString core = pieces.first().trimmed();
    const QString suffix = pieces.size() > 1 ? QStringLiteral("-") + pieces.mid(1).join(QLatin1Char('-')) : QString();
    QStringList kept;
    for (const QString &part : core.split(QLatin1Char('.')))
        if (!part.trimmed().isEmpty())
            kept.append(part);
    if (kept.isEmpty())
        return QString();
    return kept.join(QLatin1Char('.')) + suffix;
}

qint64 AppVersioning::parseVersionCode(const boost::json::value &value)
{
    // Going through the text form gives JSON numbers and strings the same rules.
    return parseVersionCode(JsonText::textForm(value));
}

qint64 AppVersioning::parseVersionCode(const QString &value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return 0;
    // A plain integer is taken as a finished code and not as a major version: "7" gives 7, while
    // "7.0" gives 70000. Negative numbers become 0.
    if (const std::optional<qint64> whole = wholeInteger(text))
        return std::max<qint64>(0, *whole);
    static const QRegularExpression dotted(QStringLiteral("^([0-9]+)\\.([0-9]+)(?:\\.([0-9]+))?$"));
    if (const QRegularExpressionMatch m = dotted.match(text); m.hasMatch()) {
        bool ok1 = false, ok2 = false, ok3 = true;
        const qint64 major = m.captured(1).toLongLong(&ok1);
        const qint64 minor = m.captured(2).toLongLong(&ok2);
        const qint64 patch = m.captured(3).isEmpty() ? 0 : m.captured(3).toLongLong(&ok3);
        // With each part at most max / 20000, the weighted sum stays at little more than half the
        // range and cannot overflow.
        constexpr qint64 limit = std::numeric_limits<qint64>::max() / 20000;
        if (!ok1 || !ok2 || !ok3 || major > limit || minor > limit || patch > limit)
            return 0;
        return std::max<qint64>(0, major * 10000 + minor * 100 + patch);
    }
    // Other texts have their digits run together: "v1.2.3-beta4" gives 1234. No digits, or too
    // many for qint64, give 0.
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]+"));
    const QString digits = QString(text).remove(nonDigits);
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok, 10);
    return ok && n >= 0 ? n : 0;
}

QString AppVersioning::formatVersionCode(qint64 code)
{
    if (code < 1)
        return QStringLiteral("0");
    // Codes below 10000 have no major part and are shown as plain numbers, so 203 stays "203".
    if (code <= 9999)
        return QString::number(code);
    const qint64 major = code / 10000;
    const qint64 minor = (code % 10000) / 100;
    const qint64 patch = code % 100;
    // A zero minor is kept when a patch follows: 10003 gives "1.0.3", 10200 gives "1.2" and 10000
    // gives "1".
    if (patch > 0)
        return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    if (minor > 0)
        return QStringLiteral("%1.%2").arg(major).arg(minor);
    return QString::number(major);
}

QCoro::Task<std::optional<QString>> AppVersioning::loadDisplayVersion()
{
    const std::optional<AppPackageVersion> v = co_await loadPackageVersion();
    // An empty display text counts as no version, so the label is not built from its prefix alone.
    if (!v || v->displayVersion.isEmpty())
        co_return std::nullopt;
    co_return v->displayVersion;
}

QCoro::Task<std::optional<QString>> AppVersioning::loadDisplayLabel()
{
    const std::optional<QString> display = co_await loadDisplayVersion();
    if (!display || display->isEmpty())
        co_return std::nullopt;
    co_return QStringLiteral("نسخه ") + *display;
}
