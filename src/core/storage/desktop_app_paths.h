#pragma once

#include <QString>
#include <stdexcept>

// Thrown when neither HOME nor USERPROFILE names a home folder; what() is "HOME_DIR_NOT_FOUND".
class HomeDirNotFound : public std::runtime_error
{
public:
    HomeDirNotFound() : std::runtime_error("HOME_DIR_NOT_FOUND") { }
    QString code() const { return QStringLiteral("HOME_DIR_NOT_FOUND"); }
};

// Paths of the application's own files under the user's home folder. Computes; creates nothing.
// Every call evaluates the home-folder rule anew.
class DesktopAppPaths
{
public:
    // HOME when set and not blank (verbatim), else USERPROFILE likewise, else HomeDirNotFound.
    static QString homeDirectory();
    static QString configRootDirectory();
    static QString configFile();
    static QString legacyPropertiesFile();
    static QString pendingBugReportsFile();
    static QString updatesDirectory();

    // Joins path parts with the platform's separator.
    static QString join(const QString &a, const QString &b);
};
