#pragma once

#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <chrono>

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

// Waits until the count that `frames` reads (a video view's frames drawn) has grown by `count`:
// the view then shows a picture newer than the one it showed when this was called, however slow
// the machine. True when it did within the ceiling.
template<typename Frames>
bool waitForNewFrames(Frames frames, qint64 count, std::chrono::milliseconds ceiling = std::chrono::seconds(20))
{
    const qint64 from = frames();
    return TestTasks::waitUntil([&] { return frames() >= from + count; }, ceiling);
}
