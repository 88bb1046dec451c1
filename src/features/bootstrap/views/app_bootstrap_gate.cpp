#include "features/bootstrap/views/app_bootstrap_gate.h"

#include "core/async/guarded.h"
#include "core/async/detached.h"
#include "core/logging/bug_report_service.h"
#include "core/time/scheduler.h"
#include "features/bootstrap/views/splash_view.h"
#include "ui/state_view.h"
#include "ui/theme/app_theme.h"
#include "ui/chrome/window_caption_bar.h"

#include <QPixmap>
#include <QStackedLayout>
#include <QVBoxLayout>

AppBootstrapGate::AppBootstrapGate(QWidget *parent) : AppBootstrapGate(Start::atOnce, Hooks(), parent)
{ }

AppBootstrapGate::AppBootstrapGate(Hooks hooks, QWidget *parent)
    : AppBootstrapGate(Start::atOnce, std::move(hooks), parent)
{ }

AppBootstrapGate::AppBootstrapGate(Start start, Hooks hooks, QWidget *parent)
    : QWidget(parent), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("appBootstrapGate"));
    if (!m_hooks.load)
        m_hooks.load = [this] { return loadWithService(); };
    if (!m_hooks.report)
        m_hooks.report = [](std::exception_ptr error, QString stack) {
            Detached::run(BugReportService::instance().reportBootstrapError(error, stack));
        };
    if (!m_hooks.makeHome && !m_hooks.prebuildHome)
        m_hooks.makeHome = [](HomeViewData, QWidget *parent) -> QWidget * { return new QWidget(parent); };
    // The frameless window's caption bar over the splash and the error view, so the window can be
    // moved, minimised and closed before the home shell (which has its own) is there.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_caption = new WindowCaptionBar(this);
    column->addWidget(m_caption);
    m_pages = new QWidget(this);
    m_stack = new QStackedLayout(m_pages);
    m_stack->setObjectName(QStringLiteral("appBootstrapViews"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pages, 1);
    if (start == Start::atOnce) {
        startLoad();
        return;
    }
    m_waitingSplash = new SplashView(m_pages, SplashView::Begin::later);
    showView(m_waitingSplash);
}

void AppBootstrapGate::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_waitingSplash || m_firstFrameAwaited)
        return;
    // Nothing that can wait comes between the show and the splash's first frame on the screen.
    m_firstFrameAwaited = true;
    m_waitingSplash->logo()->installEventFilter(this);
    Scheduler::current().singleShot(kFirstFrameWait, this, [this] { startWaitingSplash(); });
}

bool AppBootstrapGate::eventFilter(QObject *watched, QEvent *event)
{
    // Queued: the frame goes to the screen when the paint that is starting now has ended.
    if (event->type() == QEvent::Paint && m_waitingSplash && watched == m_waitingSplash->logo())
        QMetaObject::invokeMethod(
            this, [this] { startWaitingSplash(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void AppBootstrapGate::startWaitingSplash()
{
    if (!m_waitingSplash)
        return;
    SplashView *splash = m_waitingSplash;
    m_waitingSplash.clear();
    splash->logo()->removeEventFilter(this);
    startLoad(splash);
}

AppBootstrapGate::~AppBootstrapGate() = default;

QCoro::Task<HomeViewData> AppBootstrapGate::loadWithService()
{
    // A new store for each service; the parser is shared. The running load keeps its service alive
    // even when the gate goes first; nothing of the gate is touched after the await.
    auto service = std::make_shared<BootstrapService>(PersistedStateStore(), m_parser);
    m_service = service;
    co_return co_await service->loadHome();
}

void AppBootstrapGate::showView(QWidget *view)
{
    QWidget *old = m_view;
    if (view == old)
        return;
    if (m_stack->indexOf(view) < 0)
        m_stack->addWidget(view);
    // The new page is shown over the old one before the stack hides the old: the pointer's synthetic
    // leave and enter then come from one look-up of where it is (the show's), and the old page's
    // widgets, no longer under it, need none when they are hidden. The stack lays out only the page
    // it shows, so the new one takes the stack's room first: a page added behind (the home built
    // behind the splash) still has the size it was made with, and the look-up would find none of its
    // widgets under a pointer resting where they come (the sidebar then stayed narrow under it).
    // The caption bar goes first, and the pages take its room at once: the new page is laid out
    // once, at the size it keeps.
    const bool captionShown = m_state.phase != AppBootstrapState::Phase::home;
    if (captionShown != m_caption->isVisible()) {
        m_caption->setVisible(captionShown);
        layout()->activate();
    }
    if (old) {
        view->setGeometry(m_pages->contentsRect());
        view->raise();
        view->show();
    }
    m_stack->setCurrentWidget(view);
    m_view = view;
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
}

QRect AppBootstrapGate::homePageRect() const
{
    // The column has no margins or spacing: without the caption bar the pages fill the gate.
    return rect();
}

void AppBootstrapGate::drawAhead(QWidget *view)
{
    // The size it is shown at, without the caption bar (the home shell has its own).
    view->setGeometry(homePageRect());
    const qreal ratio = devicePixelRatioF();
    // A hidden view is laid out for each drawing. The first layout of some of its parts changes
    // what holds them (the shell's sidebar frame is placed again), so a first pass over one pixel
    // lets the layout settle, and the whole view is drawn in the second; what is drawn is let go.
    QPixmap scratch(1, 1);
    view->render(&scratch, QPoint(), QRegion(0, 0, 1, 1));
    scratch = QPixmap((QSizeF(view->size()) * ratio).toSize());
    scratch.setDevicePixelRatio(ratio);
    view->render(&scratch);
}

void AppBootstrapGate::startLoad(SplashView *built)
{
    // What the theme left for after the splash's first frame is in before any other view is built.
    AppTheme::completeApply();
    const int generation = m_state.startLoad();
    if (built) {
        built->begin();
        showView(built);
    } else {
        showView(new SplashView(m_pages));
    }
    Detached::run(this, load(generation));
}

void AppBootstrapGate::retry()
{
    if (!m_state.canRetry())
        return;
    startLoad();
}

QCoro::Task<> AppBootstrapGate::load(int generation)
{
    const Guarded self(this);
    Scheduler &clock = Scheduler::current();
    const qint64 startedAt = clock.monotonicMs();

    std::optional<HomeViewData> viewData;
    std::exception_ptr failure;
    QString stack;
    try {
        viewData = co_await m_hooks.load();
    } catch (...) {
        failure = std::current_exception();
        stack = BugReportService::currentStackTrace();
    }
    if (!self || !m_state.isCurrent(generation))
        co_return;

    // The home shell is built behind the splash while the minimum runs out.
    QPointer<QWidget> home;
    const bool prebuilt = viewData && m_hooks.prebuildHome;
    if (prebuilt) {
        home = m_hooks.prebuildHome(std::move(*viewData), m_pages);
        m_stack->addWidget(home); // behind the splash, hidden
        drawAhead(home);
    }

    // The splash stays for at least 1,400 ms from the start of the load.
    const qint64 left = kMinimumSplash.count() - (Scheduler::current().monotonicMs() - startedAt);
    if (left > 0)
        co_await Scheduler::current().sleep(std::chrono::milliseconds(left));
    if (!self || !m_state.isCurrent(generation)) {
        if (home)
            home->deleteLater();
        co_return;
    }

    if (prebuilt) {
        if (home) {
            m_state.showHome();
            showView(home);
        }
        co_return;
    }
    if (viewData) {
        QWidget *made = m_hooks.makeHome(std::move(*viewData), m_pages);
        m_state.showHome();
        showView(made);
        co_return;
    }

    m_hooks.report(failure, stack);
    const QString message = TarvioApiException::shownMessage(failure, BootstrapService::kUnknownMessage);
    m_state.fail(message);
    StateView::Content failed;
    failed.title = QStringLiteral("دریافت صفحه اصلی انجام نشد");
    failed.message = message;
    failed.action = [self] {
        if (self)
            self->retry();
    };
    showView(new StateView(StateView::Look::startup, StateView::Kind::failed, std::move(failed), m_pages));
}
