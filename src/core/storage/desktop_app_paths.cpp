/*
 * Builds the application's paths as text, all from homeDirectory, so each path function throws
 * HomeDirNotFound when no home is named. Nothing is cached and the disk is not touched.
 */
#include "core/storage/desktop_app_paths.h"

#include <QDir>
#include <QtGlobal>

QString DesktopAppPaths::homeDirectory()
{
    for (const char *name : {"HOME", "USERPROFILE"}) {
        const QString value = qEnvironmentVariable(name);
        // The trimmed text only decides whether the value is blank; a blank HOME falls through to
        // USERPROFILE.
        if (!value.trimmed().isEmpty())
            return value;
    }
    throw HomeDirNotFound();
}

QString DesktopAppPaths::join(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    const QChar sep = u'\\';
#else
    const QChar sep = u'/';
#endif
    // Keeps the separator single: where it is "/", "/" and "a" give "/a".
    if (a.endsWith(sep))
        return a + b;
    return a + sep + b;
}

QString DesktopAppPaths::configRootDirectory()
{
    return join(homeDirectory(), QStringLiteral(".tarvio-desktop"));
}

QString DesktopAppPaths::configFile()
{
    return join(configRootDirectory(), QStringLiteral("config.json"));
}

QString DesktopAppPaths::legacyPropertiesFile()
{
    return join(join(homeDirectory(), QStringLiteral(".tarvio-windows")), QStringLiteral("config.properties"));
}

QString DesktopAppPaths::pendingBugReportsFile()
{
    return join(configRootDirectory(), QStringLiteral("pending_bug_reports.jsonl"));
}

QString DesktopAppPaths::updatesDirectory()
{
    return join(configRootDirectory(), QStringLiteral("updates"));
}
