#pragma once

#include "features/bootstrap/app_bootstrap_state.h"
#include "features/bootstrap/bootstrap_service.h"
#include "core/models/home_models.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include <QCoroTask>

class QStackedLayout;
class SplashView;
class WindowCaptionBar;

// The root page of the window: the splash while the home feed loads (never shorter than 1,400 ms),
// then the home shell with the feed for the rest of the process, or the error view with the
// failure's message and a retry. Every failed load is reported once.
//
// The gate starts at once, or (Start::whenShown) builds its splash and waits for its first show,
// so that a window can be built hidden before it is due; the load (the store read, the first
// request) and the splash's animation then start once the splash's first frame is painted, or
// kFirstFrameWait after the show when no paint comes (a window mapped out of sight). The home shell is built hidden as soon
// as the feed has loaded, while the splash still shows, drawn once off the screen, and only swapped in when the minimum
// ends.
// How far the start-up got is its state (AppBootstrapState); the view shown is the current page of
// its stack "appBootstrapViews". The load starts after what the theme left for after the first frame
// (AppTheme::completeApply) is in, so every view but that first splash has the whole theme.
class AppBootstrapGate final : public QWidget
{
    Q_OBJECT
public:
    enum class Start { atOnce, whenShown };

    // What the gate does, replaceable in tests. Empty members take the defaults: a new
    // BootstrapService (new store, the parser) per load; the bug reporter's bootstrap report
    // started without waiting; no home view (the application hands in the composed shell).
    struct Hooks
    {
        std::function<QCoro::Task<HomeViewData>()> load;
        std::function<void(std::exception_ptr error, QString stack)> report;
        // Builds the home view when it is due (the minimum over and the feed loaded).
        std::function<QWidget *(HomeViewData viewData, QWidget *parent)> makeHome;
        // Builds the home view, hidden, as soon as the feed has loaded; it is shown when due. Used
        // when set; with makeHome empty too, the home view is an empty widget.
        std::function<QWidget *(HomeViewData viewData, QWidget *parent)> prebuildHome;
    };

    explicit AppBootstrapGate(QWidget *parent = nullptr);
    AppBootstrapGate(Hooks hooks, QWidget *parent = nullptr);
    AppBootstrapGate(Start start, Hooks hooks, QWidget *parent = nullptr);
    ~AppBootstrapGate() override;

    static constexpr std::chrono::milliseconds kMinimumSplash{1'400};
    static constexpr std::chrono::milliseconds kFirstFrameWait{200};

    const AppBootstrapState &state() const { return m_state; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startLoad(SplashView *built = nullptr);
    // Starts the load with the splash built ahead, once.
    void startWaitingSplash();
    void retry();
    QCoro::Task<> load(int generation);
    QCoro::Task<HomeViewData> loadWithService();
    // Shows the view of the state's phase (set before).
    void showView(QWidget *view);
    // Where the home view goes in the pages, which take the caption bar's room once it is shown.
    QRect homePageRect() const;
    // Draws the first frame of a view built behind the splash once, off the screen, at the size it
    // will be shown at: it is polished and laid out, what is in view is built, and its pictures,
    // icons and glyphs are at hand when its frame is drawn for the screen.
    void drawAhead(QWidget *view);

    Hooks m_hooks;
    std::shared_ptr<BootstrapService> m_service;
    HomeParser m_parser;
    // The views (splash, error, home) are made in the page under the caption bar, the stack's
    // own widget, so adding one to the stack never moves it to another parent.
    QWidget *m_pages;
    QStackedLayout *m_stack;
    WindowCaptionBar *m_caption;
    QPointer<QWidget> m_view;
    // The splash built ahead of the first show (Start::whenShown), until then.
    QPointer<SplashView> m_waitingSplash;
    bool m_firstFrameAwaited = false;
    AppBootstrapState m_state;
};
