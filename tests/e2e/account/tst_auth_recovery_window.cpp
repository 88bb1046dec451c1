/*
 * Walks a guest through two ways of signing in, by clicking and typing into named widgets and then
 * reading the page's and the home screen's state. Each test function builds its own service and
 * window, so both begin without a page or a running request from the other. Actions finish
 * asynchronously, so a wait on state stands between a click and whatever depends on its result.
 * The recovery test also reaches into the service's memory for the code a user would get by mail.
 */
#include "ui/theme/app_theme.h"
#include "app_window.h"
#include "artifacts.h"
#include "features/home/views/home_screen.h"
#include "sample_api.h"
#include "test_home.h"
#include "wait_for.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Password recovery and the QR easy login in the application's window against the sample
// service: the reset ends signed out on the sign-in tab and the new password works; the easy
// login's offer is confirmed the way the README says (curl) and signs the window in.
namespace {

// The recovery code the sample service "e-mailed" (it prints it; the test reads its state).
QString recoveryCode(SampleApi::Server &sample, const std::string &email)
{
    // Held until return: the pointers below lead into the service's live JSON, and the text is
    // copied out before the lock goes.
    std::lock_guard lock(sample.state().mutex);
    // if_contains gives null for a missing key, so each level is checked before the next is
    // opened.
    const auto *account = sample.state().extra.if_contains("account");
    const auto *recovery = account && account->is_object() ? account->get_object().if_contains("recovery") : nullptr;
    if (!recovery || !recovery->is_object())
        return QString();
    // A missing or non-string entry becomes an empty QString, which the caller's length check
    // turns into a test failure.
    const auto *code = recovery->get_object().if_contains(email);
    return code && code->is_string() ? QString::fromUtf8(code->get_string().c_str()) : QString();
}

} // namespace

class TestAuthRecoveryWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test function, so a value inherited from the developer's shell
    // does not reach the code under test.
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }
    void recoveryThenSignInWithTheNewPassword();
    void easyLoginConfirmedFromAnotherDevice();
};

void TestAuthRecoveryWindow::recoveryThenSignInWithTheNewPassword()
{
    // Declared before the window and so destroyed after it, also when a failed QVERIFY returns
    // early.
    SampleServiceForWindow service;
    QVERIFY(service.started());
    std::unique_ptr<TarvioApp> window = openHomeWindow();
    QVERIFY(window);
    auto *shell = window->findChild<HomeScreen *>();
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("sidebarSignIn")), Qt::LeftButton);
    WAIT_FOR(authPage(window.get()));
    AuthDesktopScreen *page = authPage(window.get());
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("authForgot")), Qt::LeftButton);
    AuthDesktopScreenState *recovery = &page->state();
    type(page, QStringLiteral("recoveryEmail"), QStringLiteral("demo@example.com"));
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("auth-recovery-email.png")).isNull());
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("recoverySend")), Qt::LeftButton);
    // The code is read only after this wait, once the step has moved on and the request is over.
    WAIT_FOR(recovery->forgotStep() == AuthDesktopScreenState::ForgotStep::verifyCode && !recovery->sendingRecovery());
    const QString code = recoveryCode(service.server(), "demo@example.com");
    QCOMPARE(code.size(), 5);
    type(page, QStringLiteral("recoveryCode"), code);
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("auth-recovery-code.png")).isNull());
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("recoveryVerify")), Qt::LeftButton);
    WAIT_FOR(recovery->forgotStep() == AuthDesktopScreenState::ForgotStep::setPassword);
    type(page, QStringLiteral("recoveryPassword"), QStringLiteral("fresh-pass"));
    type(page, QStringLiteral("recoveryRepeat"), QStringLiteral("fresh-pass"));
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("auth-recovery-new-password.png")).isNull());
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("recoveryChange")), Qt::LeftButton);
    WAIT_FOR(page->state().guestView() == AuthDesktopScreenState::GuestView::forms);
    QCOMPARE(page->state().tab(), AuthDesktopScreenState::Tab::login);
    // The form comes back already filled, and the submit further down relies on that: it types
    // nothing.
    QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("loginIdentifierEdit"))->text(),
             QStringLiteral("demo@example.com"));
    QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("loginPasswordEdit"))->text(), QStringLiteral("fresh-pass"));
    QCOMPARE(page->state().messageTone(), AuthDesktopScreenState::MessageTone::success);
    // The reset alone must not open a session; otherwise the wait after the submit would prove
    // nothing about the new password.
    QVERIFY(!shell->state().hasValidSession());
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("auth-recovery-done.png")).isNull());

    // The new password signs in.
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("loginSubmit")), Qt::LeftButton);
    // Must come before session() is dereferenced.
    WAIT_FOR(shell->state().hasValidSession());
    QCOMPARE(shell->state().session()->userId, 42);
    WAIT_FOR(pagesOf(*window)->depth() == 1);
    window->close();
}

void TestAuthRecoveryWindow::easyLoginConfirmedFromAnotherDevice()
{
    // Empty when curl is not on the PATH; the test is then skipped before a service or window is
    // started.
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        QSKIP("curl is not installed; scripts/setup installs it");
    SampleServiceForWindow service;
    QVERIFY(service.started());
    std::unique_ptr<TarvioApp> window = openHomeWindow();
    QVERIFY(window);
    auto *shell = window->findChild<HomeScreen *>();
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("sidebarEasyLogin")), Qt::LeftButton);
    WAIT_FOR(authPage(window.get()));
    AuthDesktopScreen *page = authPage(window.get());
    QCOMPARE(page->state().guestView(), AuthDesktopScreenState::GuestView::easyLogin);
    AuthDesktopScreenState *qr = &page->state();
    // The loading flag alone does not tell that an offer came, so the code and the address must be
    // there too.
    WAIT_FOR(!qr->qrLoading() && !qr->qrCode().isEmpty() && !qr->qrUrl().trimmed().isEmpty());
    QVERIFY(qr->qrUrl().startsWith(QString::fromStdString(service.baseUrl())));
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("auth-easy-login-offer.png"), 600).isNull());

    // The other device confirms the code, as the README shows it.
    QProcess confirm;
    // The arguments go to curl as a list with no command shell between, so the JSON quotes need no
    // further escaping; a code ABC is sent as {"code":"ABC"}.
    confirm.start(curl,
                  {QStringLiteral("-s"), QStringLiteral("-X"), QStringLiteral("POST"),
                   QString::fromStdString(service.baseUrl()) + QStringLiteral("/dev/easyLogin/confirm"),
                   QStringLiteral("-d"), QStringLiteral("{\"code\":\"%1\"}").arg(qr->qrCode())});
    // Blocks without running the window's event loop, so the window can only notice the
    // confirmation in the wait below.
    QVERIFY(confirm.waitForFinished(10000));
    // Tells that curl completed the exchange; that the code was accepted shows in the session.
    QCOMPARE(confirm.exitCode(), 0);
    // Within one poll (5 s), with room for the request itself.
    WAIT_FOR_WITH_LIMIT(shell->state().hasValidSession(), std::chrono::seconds(7));
    QCOMPARE(shell->state().session()->userId, 42);
    WAIT_FOR(pagesOf(*window)->depth() == 1);
    window->close();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestAuthRecoveryWindow test;
    // Returns the number of failures, so the process exits with 0 only when nothing failed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_auth_recovery_window.moc"
