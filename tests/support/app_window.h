#pragma once

#include "app/tarvio_app.h"
#include "app_window_parts.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "features/account/views/auth_desktop_screen.h"
#include "features/update/views/app_update_dialog.h"
#include "run_task.h"
#include "sample_api.h"
#include "test_home.h"
#include "ui/page_stack.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>

// The application's window in the window tests of the account pages: opened up to the home feed,
// the sign-in page on top, and typing into its fields as a user does.

// The window shown at the given size and through its start-up to the home feed; nullptr when it did
// not get there.
inline std::unique_ptr<TarvioApp> showHomeWindow(QSize size)
{
    auto window = std::make_unique<TarvioApp>();
    window->resize(size);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    const auto atHome = [&] {
        const AppBootstrapGate *gate = gateOf(*window);
        return gate && gate->state().phase == AppBootstrapState::Phase::home;
    };
    if (!TestTasks::waitUntil(atHome, std::chrono::seconds(20)))
        return nullptr;
    return window;
}

// Puts away the update offer of the sample service by its "later" button. True when the offer came
// up within the limit and its dialog is gone.
inline bool dismissUpdateOffer(TarvioApp *window, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QAbstractButton *later = nullptr;
    const bool offered = TestTasks::waitUntil(
        [&] {
            return (later = window->findChild<QAbstractButton *>(QStringLiteral("appUpdateLater")))
                && later->isVisible();
        },
        limit);
    if (offered)
        QTest::mouseClick(later, Qt::LeftButton);
    const bool gone = TestTasks::waitUntil([&] { return !window->findChild<AppUpdateDialog *>(); });
    return offered && gone;
}

// The window up to the home feed, with the update offer of the sample service put away.
inline std::unique_ptr<TarvioApp> openHomeWindow(QSize size = QSize(1440, 900))
{
    auto window = showHomeWindow(size);
    if (window)
        dismissUpdateOffer(window.get());
    return window;
}

inline AuthDesktopScreen *authPage(TarvioApp *window)
{
    return topPageOf<AuthDesktopScreen>(*window);
}

inline void type(AuthDesktopScreen *page, const QString &name, const QString &text)
{
    QLineEdit *edit = page->findChild<QLineEdit *>(name + QStringLiteral("Edit"));
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The sample service in the test process for one window test, in a home folder of its own; the
// client finds it through TARVIO_API_BASE until the test ends.
class SampleServiceForWindow
{
public:
    SampleServiceForWindow() : m_sample(quietOptions())
    {
        m_port = m_sample.start();
        qputenv("TARVIO_API_BASE", QByteArray::fromStdString(m_sample.baseUrl()));
    }
    ~SampleServiceForWindow()
    {
        m_sample.stop();
        qunsetenv("TARVIO_API_BASE");
    }
    bool started() const { return m_port > 0; }
    SampleApi::Server &server() { return m_sample; }
    std::string baseUrl() const { return m_sample.baseUrl(); }

private:
    static SampleApi::Options quietOptions()
    {
        SampleApi::Options options;
        options.quiet = true;
        options.offerUpdate = true; // the start-up dismisses the offered update
        return options;
    }
    TestHome m_home;
    SampleApi::Server m_sample;
    int m_port = 0;
};
