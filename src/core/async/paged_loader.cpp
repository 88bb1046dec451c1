#include "core/async/paged_loader.h"

#include "core/services/desktop_api_service.h"

#include <QEvent>
#include <QVariant>

namespace Paging {

void afterQueuedEvents(QObject *context, std::function<void()> f)
{
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

bool onScreen(const QObject *screen)
{
    // A widget's "visible" property is whether it is shown with all its parents; the core reads it
    // without the widget library.
    return screen && (!screen->isWidgetType() || screen->property("visible").toBool());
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

} // namespace Paging
