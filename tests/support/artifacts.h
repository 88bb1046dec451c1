#pragma once

#include "settle.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>

// Screenshots of the window tests: TARVIO_ARTIFACTS_DIR, else the build's artifacts folder.
namespace Artifacts {

inline QString dir()
{
    QString folder = qEnvironmentVariable("TARVIO_ARTIFACTS_DIR");
    if (folder.trimmed().isEmpty())
        folder = QStringLiteral(TARVIO_BINARY_DIR) + QStringLiteral("/artifacts");
    QDir().mkpath(folder);
    return folder;
}

inline QString path(const QString &name)
{
    return QDir(dir()).filePath(name);
}

// Lets the window paint (a real one; offscreen, lets what was started arrive), then saves the
// window as it draws itself. (A grab of the screen would also take the windows of other tests that
// share the X server and lie over this one.) Returns the picture (null when nothing could be taken
// or saved).
inline QImage saveWindowShot(QWidget *window, const QString &name, int settleMs = 250)
{
    if (QGuiApplication::platformName() == u"offscreen")
        TestTasks::settle(); // nothing reaches a screen: the grab paints what the widgets hold now
    else
        QTest::qWait(settleMs); // a real window: its last frames reach the screen before it is read back
    const QPixmap shot = window->grab();
    if (shot.isNull() || !shot.save(path(name))) {
        qWarning("could not save the screenshot %s", qPrintable(name));
        return QImage();
    }
    return shot.toImage();
}

} // namespace Artifacts
