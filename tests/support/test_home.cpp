/*
 * Points the process's HOME at a temporary folder for the object's lifetime and clears
 * USERPROFILE, then puts both back. Files are written and read by paths relative to that folder.
 */
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

TestHome::TestHome()
    : m_oldHome(qgetenv("HOME")), m_oldProfile(qgetenv("USERPROFILE")), m_hadHome(qEnvironmentVariableIsSet("HOME")),
      m_hadProfile(qEnvironmentVariableIsSet("USERPROFILE"))
{
    qputenv("HOME", m_dir.path().toUtf8());
    qunsetenv("USERPROFILE");
}

TestHome::~TestHome()
{
    // qgetenv() gives an empty array for unset and for empty alike; the flags keep an unset
    // variable from coming back as an empty one.
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
    if (m_hadProfile)
        qputenv("USERPROFILE", m_oldProfile);
    else
        qunsetenv("USERPROFILE");
}

QString TestHome::configDir() const
{
    return m_dir.path() + QStringLiteral("/.tarvio-desktop");
}

QString TestHome::write(const QString &relativePath, const QByteArray &bytes) const
{
    const QString p = m_dir.path() + u'/' + relativePath;
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return p;
}

QByteArray TestHome::read(const QString &relativePath) const
{
    QFile f(m_dir.path() + u'/' + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
