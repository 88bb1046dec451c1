#pragma once

#include "ui/theme/app_theme.h"
#include "core/network/http_client.h"
#include "test_home.h"
#include "ui/motion.h"
#include "ui/no_scrollbar_behavior.h"

#include <QApplication>
#include <memory>

// What each test of a page starts from: animations that end at once, the default HTTP options and
// a temporary home folder of its own (the old HOME comes back when the test ends).
class PageTestEnv
{
public:
    // For initTestCase.
    static void stillMotion() { Motion::setDurationScale(0); }
    // For initTestCase of pages laid out as in the window: still motion, the application's fonts,
    // its right-to-left direction and its scroll areas without bars (a bar that shows when a page
    // grows would narrow the view, and the page would be laid out again for a width the window
    // never gives it).
    static void stillRightToLeft()
    {
        stillMotion();
        AppTheme::registerFonts();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        NoScrollbarBehavior::install();
    }
    // For init and cleanup.
    void begin()
    {
        HttpClient::setDefaultOptions(HttpClient::Options());
        m_home = std::make_unique<TestHome>();
    }
    void end() { m_home.reset(); }

private:
    std::unique_ptr<TestHome> m_home;
};
