#pragma once

#include "core/models/session.h"
#include "message_bar_view.h"
#include "core/services/desktop_api_service.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "ui/message_bar.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>

// A section screen in a right-to-left window of its own (with the window's message bar), on a
// service client of its own, counting the screen's requests to sign in (asked of its navigator).
// The screen is built as the shell builds it: Screen(context).
template<typename Screen>
struct SectionWindow
{
    QWidget window;
    DesktopApiService api;
    RecordingNavigator nav;
    int &loginRequests = nav.loginRequests;
    Screen *screen = nullptr;

    SectionWindow(const QString &apiBase, std::optional<Session> session, QSize size = QSize(1100, 900))
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new Screen(context(apiBase, std::move(session)));
        layout->addWidget(screen);
        window.show();
    }
    ~SectionWindow() { TestTasks::run(api.dispose()); }
    SectionWindow(const SectionWindow &) = delete;
    SectionWindow &operator=(const SectionWindow &) = delete;

    // The context the shell hands the screen: this window's service and navigator.
    ScreenContext context(const QString &apiBase, std::optional<Session> session)
    {
        return ScreenContext{apiBase, &api, std::move(session), &nav};
    }
    // Whether the screen's load ended in time.
    bool loaded() const
    {
        return TestTasks::waitUntil([&] { return !screen->loading(); });
    }
    // The message bar's text on screen, empty while none shows.
    QString shownSnack() const { return MessageBarView::shownText(const_cast<QWidget *>(&window)); }
    // The message bar's texts in turn, each waited out: the one shown, then those waiting behind it
    // (MessageBarView::textsInTurn); the bar is left empty.
    QStringList snacks() const { return MessageBarView::textsInTurn(const_cast<QWidget *>(&window)); }
};
