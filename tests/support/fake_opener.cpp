/*
 * Writes a shell script into a temporary folder and puts that folder first on PATH, so that a
 * lookup of xdg-open finds the script. The script and the object talk only through files in that
 * folder: the script appends to runs and creates and removes running, while the object reads both
 * and creates released.
 */
#include "fake_opener.h"

#include <QFile>
#include <QtGlobal>

namespace {

QString quoted(const QString &path)
{
    return u'\'' + path + u'\'';
}

} // namespace

FakeOpener::FakeOpener(int exitCode, bool held) : m_oldPath(qgetenv("PATH"))
{
    const QString runs = quoted(m_dir.filePath(QStringLiteral("runs")));
    const QString running = quoted(m_dir.filePath(QStringLiteral("running")));
    const QString released = quoted(m_dir.filePath(QStringLiteral("released")));
    // Each run writes its argument count, then one argument a line.
    QString script = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> %1\n").arg(runs);
    // The folder test ends the loop too, so a script still waiting does not outlive the temporary
    // folder. The released file stays once made, so later runs end without waiting.
    if (held)
        script += QStringLiteral(": > %1\nwhile [ -d %3 ] && [ ! -e %2 ]; do sleep 0.02; done\nrm -f %1\n")
                      .arg(running, released, quoted(m_dir.path()));
    script += QStringLiteral("exit %1\n").arg(exitCode);
    QFile file(m_dir.filePath(QStringLiteral("xdg-open")));
    if (file.open(QIODevice::WriteOnly))
        file.write(script.toUtf8());
    // Closed before any run: the system refuses to execute a file still open for writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath);
}

FakeOpener::~FakeOpener()
{
    release();
    qputenv("PATH", m_oldPath);
}

QList<QStringList> FakeOpener::runs() const
{
    QFile file(m_dir.filePath(QStringLiteral("runs")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QList<QStringList> result;
    while (!lines.isEmpty()) {
        bool ok = false;
        // For "2\na\nb\n" the count 2 takes a and b; the empty string left after the last newline
        // is no number and ends the loop.
        const int count = lines.takeFirst().toInt(&ok);
        if (!ok || count > lines.size())
            break;
        result.append(lines.mid(0, count));
        lines = lines.mid(count);
    }
    return result;
}

bool FakeOpener::running() const
{
    return QFile::exists(m_dir.filePath(QStringLiteral("running")));
}

void FakeOpener::release()
{
    QFile file(m_dir.filePath(QStringLiteral("released")));
    if (file.open(QIODevice::WriteOnly))
        file.close();
}
