#pragma once

#include <QString>
#include <boost/json/value.hpp>
#include <functional>
#include <optional>

#include <QCoroTask>

// The running application's version.
struct AppPackageVersion
{
    QString version; // as the platform reports it, trimmed
    QString displayVersion; // what the user sees
    qint64 versionCode = 0; // the larger of the build number and the code of `version`

    friend bool operator==(const AppPackageVersion &, const AppPackageVersion &) = default;
};

// What the platform reports of the running executable.
struct PackageInfo
{
    QString version;
    QString buildNumber;
};

// The installed version: read from the platform, shown to the user, compared as an integer code.
class AppVersioning
{
public:
    AppVersioning() = delete;

    // None when the platform cannot tell.
    static QCoro::Task<std::optional<AppPackageVersion>> loadPackageVersion();
    // The same, synchronously (for the last-resort error hook, which cannot wait).
    static std::optional<AppPackageVersion> packageVersionNow();
    static AppPackageVersion fromPackageInfo(const PackageInfo &info);
    static QString displayVersion(const QString &text);
    // Takes any JSON value (the update check passes the raw "version").
    static qint64 parseVersionCode(const boost::json::value &value);
    static qint64 parseVersionCode(const QString &text);
    static QString formatVersionCode(qint64 code);
    static QCoro::Task<std::optional<QString>> loadDisplayVersion();
    // "نسخه" and the display version, or none.
    static QCoro::Task<std::optional<QString>> loadDisplayLabel();

    // The platform's report: the executable's version resource on Windows, the build's version and
    // build number elsewhere. Tests may install another source (an empty function restores it).
    using PackageInfoSource = std::function<std::optional<PackageInfo>()>;
    static void setPackageInfoSource(PackageInfoSource source);
    static std::optional<PackageInfo> platformPackageInfo();
};
