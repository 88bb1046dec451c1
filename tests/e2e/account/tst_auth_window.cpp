/*
 * Takes one account through a refused sign-in, a successful one and a restart, all in a single
 * test function because each stage builds on the one before. One service outlives two windows
 * opened in turn, and the stored configuration is what links them. Widgets are found by object
 * name and driven with mouse and key events, while results are read from the page's state, the
 * home screen's session and the configuration file.
 */
#include "app/tarvio_app.h"
#include "ui/theme/app_theme.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/persisted_state_store.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "features/home/views/home_screen.h"
#include "ui/chrome/right_sidebar.h"
#include "features/account/views/auth_desktop_controls.h"
#include "features/account/views/auth_desktop_screen.h"
#include "features/update/views/app_update_dialog.h"
#include "app_window.h"
#include "artifacts.h"
#include "wait_for.h"
#include "sample_api.h"
#include "test_home.h"
#include "ui/page_stack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

// The sign-in page in the application's own window against the sample service: opened from the
// home feed's sidebar, a wrong password refused with the service's text, the demo account signed
// in and kept across a restart. Screenshots of both tabs, the eye button and the busy button.
namespace { } // namespace

class TestAuthWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }
    void signInFromTheSidebarAndRestart();
};

void TestAuthWindow::signInFromTheSidebarAndRestart()
{
    // Lives outside both blocks, so the second window meets the same service that issued the
    // session.
    SampleServiceForWindow service;
    QVERIFY(service.started());
    {
        // The block destroys this window before the next one is opened, which makes the second
        // opening a restart.
        std::unique_ptr<TarvioApp> window = openHomeWindow();
        QVERIFY(window);
        auto *shell = window->findChild<HomeScreen *>();
        // Rules out a session left from earlier, which would make the later sign-in checks pass
        // for nothing.
        QVERIFY(shell && !shell->state().hasValidSession());

        QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("sidebarSignIn")), Qt::LeftButton);
        WAIT_FOR(authPage(window.get()));
        AuthDesktopScreen *page = authPage(window.get());
        QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("auth-sign-in-tab.png")).isNull());

        // A wrong password: the service's own text in the error tone, the page stays.
        type(page, QStringLiteral("loginIdentifier"), QStringLiteral("demo"));
        type(page, QStringLiteral("loginPassword"), QStringLiteral("not-the-password"));
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("loginSubmit")), Qt::LeftButton);
        // The busy button, drawn before the answer can arrive.
        QVERIFY(page->state().loggingIn());
        // grab() renders the widget directly without returning to the event loop, so no answer is
        // handled between the check and the picture.
        window->grab().save(Artifacts::path(QStringLiteral("auth-busy-button.png")));
        // The message and its tone belong to this attempt only once it has ended.
        WAIT_FOR(!page->state().loggingIn());
        QVERIFY(!page->state().message().isEmpty());
        QCOMPARE(page->state().messageTone(), AuthDesktopScreenState::MessageTone::error);
        // The same pointer, so the page was neither closed nor replaced by a new one.
        QCOMPARE(authPage(window.get()), page);
        QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("auth-wrong-password.png")).isNull());

        // The eye button shows the password.
        AuthControls::FormFieldBox *password =
            page->findChild<AuthControls::FormFieldBox *>(QStringLiteral("loginPassword"));
        // Looked up inside the password box, so the eye button of another field cannot be hit.
        QTest::mouseClick(password->findChild<QAbstractButton *>(QStringLiteral("passwordEye")), Qt::LeftButton);
        QCOMPARE(password->edit()->echoMode(), QLineEdit::Normal);
        QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("auth-password-shown.png")).isNull());

        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("authTabRegister")), Qt::LeftButton);
        QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("auth-register-tab.png")).isNull());
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("authTabLogin")), Qt::LeftButton);

        // Only the password is typed again; the identifier must have survived the refusal and the
        // change of tabs.
        type(page, QStringLiteral("loginPassword"), QStringLiteral("tarvio123"));
        // Submits with the Return key, where the first attempt used the button.
        QTest::keyClick(password->edit(), Qt::Key_Return);
        WAIT_FOR(pagesOf(*window)->depth() == 1);
        WAIT_FOR(shell->state().hasValidSession());
        auto *sidebar = shell->findChild<RightSidebar *>(QStringLiteral("right-sidebar"));
        QVERIFY(sidebar);
        // The sidebar's label may follow the session with a delay, hence a wait and not a plain
        // comparison.
        WAIT_FOR(sidebar->params().accountLabel == QStringLiteral("کاربر #42"));
        QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("auth-signed-in-shell.png")).isNull());

        // The session is stored, owner-only; the password is not.
        const QString config = DesktopAppPaths::configFile();
        // Read while the window is still open, so the session must have been written at sign-in
        // and not just on closing.
        QFile file(config);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        QVERIFY(stored.contains("\"sessionToken\""));
        QVERIFY(!stored.contains("tarvio123"));
        // Masks out the owner's bits and expects nothing to remain: 0600 passes, while 0644 leaves
        // ReadGroup and ReadOther and fails.
        QCOMPARE(
            file.permissions()
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
        window->close();
    }
    {
        // A restart starts signed in.
        std::unique_ptr<TarvioApp> window = openHomeWindow();
        QVERIFY(window);
        auto *shell = window->findChild<HomeScreen *>();
        // Nothing is typed into this window, so a valid session can only come from what the first
        // one stored.
        WAIT_FOR(shell->state().hasValidSession());
        QCOMPARE(shell->state().session()->userId, 42);
        window->close();
    }
}

int main(int argc, char **argv)
{
    // Has to exist before the theme is applied and before a widget is created.
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestAuthWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_auth_window.moc"
