#pragma once

#include "ui/theme/app_theme.h"
#include "core/network/http_client.h"
#include "test_home.h"
#include "ui/motion.h"

#include <QApplication>
#include <memory>

// What each test of a page starts from: animations that end at once, the default HTTP options and
// a temporary home folder of its own (the old HOME comes back when the test ends).
class PageTestEnv
{
public:
    // For initTestCase.
    static void stillMotion() { Motion::setDurationScale(0); }
    // For initTestCase of pages laid out as in the window: still motion, the application's fonts
    // and its right-to-left direction.
    static void stillRightToLeft()
    {
        stillMotion();
        AppTheme::registerFonts();
        QApplication::setLayoutDirection(Qt::RightToLeft);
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
