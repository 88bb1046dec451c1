/*
 * Lets a screen postpone work until its queued events have run or until it is shown, tests whether
 * it is visible, and turns a caught failure into text for the user.
 */
#include "ui/paged_loader.h"

#include "core/services/desktop_api_service.h"

#include <QEvent>
#include <QWidget>

namespace BrowseParts {

void afterQueuedEvents(QObject *context, std::function<void()> f)
{
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

// Null is not on screen; an object that is no widget counts as on screen.
bool onScreen(const QObject *screen)
{
    return screen && (!screen->isWidgetType() || static_cast<const QWidget *>(screen)->isVisible());
}

namespace {

// Watches its parent for its show.
class ShowWatcher final : public QObject
{
public:
    ShowWatcher(QObject *screen, std::function<void()> f) : QObject(screen), m_f(std::move(f))
    {
        screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Runs at each show, not just the first: the watcher stays installed until the screen
        // deletes it.
        if (watched == parent() && event->type() == QEvent::Show)
            afterQueuedEvents(watched, m_f);
        return false;
    }

private:
    std::function<void()> m_f;
};

} // namespace

void whenShown(QObject *screen, std::function<void()> f)
{
    if (screen && screen->isWidgetType())
        new ShowWatcher(screen, std::move(f));
}

QString failureText(const std::exception_ptr &error, const QString &fallback)
{
    return desktopFriendlyError(error, fallback);
}

} // namespace BrowseParts
