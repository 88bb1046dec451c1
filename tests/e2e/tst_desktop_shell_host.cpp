#include "app/desktop_shell_host.h"
#include "core/platform/desktop_shell.h"
#include "run_task.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <QtTest>

// Drives the real host side of the window shell on a real window.
class TestDesktopShellHost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void toggleMaximise();
    void fullScreenInAndOut();
    void refusesNonWebAddresses();
    void unknownMethodFailsAndHostLeavesWithWindow();

private:
    QWidget *m_window = nullptr;
};

void TestDesktopShellHost::init()
{
    m_window = new QWidget();
    m_window->setWindowFlag(Qt::FramelessWindowHint);
    m_window->resize(640, 400);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    new DesktopShellHost(m_window);
}

void TestDesktopShellHost::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestDesktopShellHost::toggleMaximise()
{
    QCOMPARE(TestTasks::run(DesktopShell::isWindowMaximized()), false);
    QCOMPARE(TestTasks::run(DesktopShell::toggleMaximizeWindow()), true);
    QVERIFY(m_window->isMaximized());
    QVERIFY(TestTasks::waitUntil([this] { return m_window->windowState().testFlag(Qt::WindowMaximized); }));
    QCOMPARE(TestTasks::run(DesktopShell::isWindowMaximized()), true);

    QCOMPARE(TestTasks::run(DesktopShell::toggleMaximizeWindow()), false);
    QVERIFY(!m_window->isMaximized());
    QCOMPARE(TestTasks::run(DesktopShell::isWindowMaximized()), false);
    QVERIFY(m_window->isVisible());
}

void TestDesktopShellHost::fullScreenInAndOut()
{
    QCOMPARE(TestTasks::run(DesktopShell::isWindowFullscreen()), false);
    QCOMPARE(TestTasks::run(DesktopShell::setWindowFullscreen(true)), true);
    QVERIFY(m_window->isFullScreen());
    QVERIFY(m_window->windowHandle()->windowStates().testFlag(Qt::WindowFullScreen));
    QCOMPARE(TestTasks::run(DesktopShell::isWindowFullscreen()), true);
    // Asking again changes nothing.
    QCOMPARE(TestTasks::run(DesktopShell::setWindowFullscreen(true)), true);

    // A maximised window that leaves full screen is maximised again.
    QCOMPARE(TestTasks::run(DesktopShell::setWindowFullscreen(false)), false);
    QCOMPARE(TestTasks::run(DesktopShell::toggleMaximizeWindow()), true);
    QCOMPARE(TestTasks::run(DesktopShell::setWindowFullscreen(true)), true);
    QCOMPARE(TestTasks::run(DesktopShell::setWindowFullscreen(false)), false);
    QCOMPARE(TestTasks::run(DesktopShell::isWindowFullscreen()), false);
    QCOMPARE(TestTasks::run(DesktopShell::isWindowMaximized()), true);
    QVERIFY(!m_window->windowHandle()->windowStates().testFlag(Qt::WindowFullScreen));
}

void TestDesktopShellHost::refusesNonWebAddresses()
{
    MethodChannelHandler *host = MethodChannels::handler(DesktopShell::kChannel);
    QVERIFY(host);
    for (const QString &address : {QStringLiteral("file:///etc/hosts"), QStringLiteral("javascript:void(0)"),
                                   QStringLiteral("mailto:a@b.example"), QString()}) {
        const QVariant answer = TestTasks::run(host->handleMethodCall(QStringLiteral("launchExternalUrl"), address));
        QCOMPARE(answer, QVariant(false));
    }
}

void TestDesktopShellHost::unknownMethodFailsAndHostLeavesWithWindow()
{
    MethodChannelHandler *host = MethodChannels::handler(DesktopShell::kChannel);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             TestTasks::run(host->handleMethodCall(QStringLiteral("explode"), QVariant())));
    TestTasks::run(DesktopShell::minimizeWindow());
    QVERIFY(m_window->isMinimized());
    TestTasks::run(DesktopShell::closeWindow());
    QVERIFY(!m_window->isVisible());
    delete m_window;
    m_window = nullptr;
    QVERIFY(!MethodChannels::handler(DesktopShell::kChannel));
    QCOMPARE(TestTasks::run(DesktopShell::isWindowMaximized()), false);
}

QTEST_MAIN(TestDesktopShellHost)
#include "tst_desktop_shell_host.moc"
