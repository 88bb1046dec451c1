#pragma once

#include "core/models/session.h"
#include "core/models/navigation_types.h"
#include "core/services/desktop_api_service.h"
#include "features/account/views/auth_desktop_controls.h"
#include "features/account/views/auth_desktop_screen.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "ui/page_stack.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QTest>
#include <optional>

#include <QCoroTask>

// The sign-in page pushed over a window's page stack whose root stands for the home shell, with a
// recording navigator for the shell: the sessions the page handed over, and (in the navigator)
// where it sent the user.

// What the page handed to the shell.
struct Handed
{
    QList<std::optional<Session>> sessions;
};

inline QCoro::Task<> record(Handed *handed, std::optional<Session> session)
{
    handed->sessions.append(std::move(session));
    co_return;
}

// A window whose root page stands for the shell, with the sign-in page pushed over it.
struct Page
{
    // First, so that it outlives the pages it pushed.
    RecordingNavigator navigator;
    PageStack stack;
    DesktopApiService api;
    Handed handed;
    QPointer<AuthDesktopScreen> screen;

    explicit Page(const QString &apiBase, std::optional<Session> session = std::nullopt, bool easyLogin = false)
    {
        stack.setLayoutDirection(Qt::RightToLeft);
        stack.resize(1280, 860);
        stack.push(new QWidget());
        AuthDesktopScreenParams params;
        params.context = context(apiBase, std::move(session));
        Handed *h = &handed;
        params.onSessionChanged = [h](std::optional<Session> s) { return record(h, std::move(s)); };
        params.section = Section::artists;
        params.openEasyLogin = easyLogin;
        screen = new AuthDesktopScreen(std::move(params));
        stack.push(screen);
        stack.show();
    }
    ~Page() { TestTasks::run(api.dispose()); }

    // What the shell hands a page it opens: the base, the service, the session and the navigator.
    ScreenContext context(const QString &apiBase, std::optional<Session> session)
    {
        return ScreenContext{apiBase, &api, std::move(session), &navigator};
    }

    AuthDesktopScreenState &state() const { return screen->state(); }
    // The header's title and the message line, as shown.
    QString shownTitle() const { return screen->findChild<QLabel *>(QStringLiteral("authTitle"))->text(); }
    QString shownMessage() const { return screen->findChild<QLabel *>(QStringLiteral("authMessageText"))->text(); }
    AuthControls::FormFieldBox *field(const QString &name) const
    {
        return screen->findChild<AuthControls::FormFieldBox *>(name);
    }
    QLineEdit *edit(const QString &name) const { return screen->findChild<QLineEdit *>(name + QStringLiteral("Edit")); }
    QAbstractButton *button(const QString &name) const { return screen->findChild<QAbstractButton *>(name); }
    void type(const QString &name, const QString &text) const { edit(name)->setText(text); }
    void click(const QString &name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    bool closed() const { return stack.depth() == 1; }
};
