#pragma once

#include "core/models/session.h"
#include "core/services/desktop_api_service.h"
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
// service client of its own, counting the screen's requests to sign in. The screen is built as
// the shell builds it: Screen(apiBase, api, session, onLoginRequest).
template <typename Screen>
struct SectionWindow
{
    QWidget window;
    DesktopApiService api;
    int loginRequests = 0;
    Screen *screen = nullptr;

    SectionWindow(const QString &apiBase, std::optional<Session> session, QSize size = QSize(1100, 900))
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        int *count = &loginRequests;
        screen = new Screen(apiBase, &api, std::move(session), [count] { ++*count; });
        layout->addWidget(screen);
        window.show();
    }
    ~SectionWindow() { TestTasks::run(api.dispose()); }
    SectionWindow(const SectionWindow &) = delete;
    SectionWindow &operator=(const SectionWindow &) = delete;

    // Whether the screen's load ended in time.
    bool loaded() const
    {
        return TestTasks::waitUntil([&] { return !screen->loading(); });
    }
    // The message bar's texts: the one shown, then those waiting.
    QStringList snacks() const
    {
        MessageBar *bar = MessageBar::of(const_cast<QWidget *>(&window));
        QStringList all = bar->queuedTexts();
        if (!bar->currentText().isEmpty())
            all.prepend(bar->currentText());
        return all;
    }
};
