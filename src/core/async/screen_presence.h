#pragma once

#include <QObject>

// Whether a screen is on screen, as its view tells it to what lives apart from the widgets (a paged
// list, a screen's state): the core knows no widgets. What has none counts as always on screen and
// is never told of a show.
class ScreenPresence : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Shown with all its parents (a section hidden behind another, or a shell built behind the
    // splash, is not).
    virtual bool onScreen() const = 0;

Q_SIGNALS:
    // The screen came on screen, and the layout of its show is done (the events its show queued
    // were handled).
    void shown();
};
