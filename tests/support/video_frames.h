#pragma once

#include "features/player/views/player_video_view.h"

#include <QImage>
#include <QObject>
#include <QOpenGLWidget>
#include <QPointer>
#include <memory>

// What a player page's picture does, seen from outside: the frames its video view draws and puts
// on the screen from the moment the counter is made, the picture it shows, and the way it draws.
class VideoFrames
{
public:
    explicit VideoFrames(PlayerVideoView *view) : m_view(view), m_counts(std::make_shared<Counts>())
    {
        if (!view)
            return;
        const std::shared_ptr<Counts> counts = m_counts;
        QObject::connect(view, &PlayerVideoView::frameRendered, view, [counts] { ++counts->rendered; });
        QObject::connect(view, &PlayerVideoView::frameShown, view, [counts] { ++counts->shown; });
    }

    // The page's video view (named "playerVideoView").
    static PlayerVideoView *viewOf(const QWidget *page)
    {
        return page ? page->findChild<PlayerVideoView *>(QStringLiteral("playerVideoView")) : nullptr;
    }

    qint64 rendered() const { return m_counts->rendered; }
    qint64 shown() const { return m_counts->shown; }

    // The picture as the view shows it now, in device pixels on the OpenGL path.
    QImage picture() const
    {
        if (!m_view)
            return QImage();
        if (auto *gl = m_view->findChild<QOpenGLWidget *>())
            return gl->grabFramebuffer();
        return m_view->grab().toImage();
    }

    // The view draws through OpenGL when it holds a GL surface, else on the CPU.
    PlayerVideoView::RenderPath path() const
    {
        return m_view && m_view->findChild<QOpenGLWidget *>() ? PlayerVideoView::RenderPath::OpenGl
                                                              : PlayerVideoView::RenderPath::Software;
    }

private:
    struct Counts
    {
        qint64 rendered = 0;
        qint64 shown = 0;
    };
    QPointer<PlayerVideoView> m_view;
    std::shared_ptr<Counts> m_counts;
};
