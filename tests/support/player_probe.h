#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

// What the player tests look at from outside the player: its threads and its frames.

// Threads of libmpv (and of the decoders it starts), by their names.
inline int playerThreads()
{
    QDir tasks(QStringLiteral("/proc/self/task"));
    int count = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("mpv"))
            ++count;
    }
    return count;
}

// Whether a grabbed frame shows a picture, not a black or empty one.
inline bool hasPicture(const QImage &image)
{
    if (image.isNull())
        return false;
    int lit = 0;
    for (int y = 0; y < image.height(); y += 16)
        for (int x = 0; x < image.width(); x += 16)
            lit += qGray(image.pixel(x, y)) > 40 ? 1 : 0;
    return lit > 20;
}
