// The window caption bar: its title with and without a version, and the window operations it sends
// over the desktop shell channel (a recording fake host here).
#include "ui/theme/app_theme.h"
#include "core/platform/desktop_shell.h"
#include "core/version/app_versioning.h"
#include "ui/chrome/window_caption_bar.h"
#include "ui/motion.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

// Answers the window methods as a host would, or fails every call.
class FakeShellHost final : public MethodChannelHandler
{
public:
    bool maximized = false;
    bool failing = false;
    QStringList calls;

    FakeShellHost() { MethodChannels::registerHandler(DesktopShell::kChannel, this); }
    ~FakeShellHost() override { MethodChannels::unregisterHandler(DesktopShell::kChannel, this); }

    QCoro::Task<QVariant> handleMethodCall(QString method, QVariant) override
    {
        calls.append(method);
        if (failing)
            throw std::runtime_error("host gone");
        if (method == QLatin1String("toggleMaximize")) {
            maximized = !maximized;
            co_return QVariant(maximized);
        }
        if (method == QLatin1String("isMaximized"))
            co_return QVariant(maximized);
        co_return QVariant();
    }
};

QAbstractButton *button(const WindowCaptionBar &bar, const char *name)
{
    return bar.findChild<QAbstractButton *>(QString::fromLatin1(name));
}

QWidget *dragArea(const WindowCaptionBar &bar)
{
    return bar.findChild<QWidget *>(QStringLiteral("captionDragArea"));
}

// The painted title, as a screen reader gets it.
QString titleOf(const WindowCaptionBar &bar)
{
    return dragArea(bar)->accessibleName();
}

// Whether the bar takes the window as maximised: its maximise button offers to restore it.
bool showsMaximized(const WindowCaptionBar &bar)
{
    return button(bar, "captionMaximize")->accessibleName() == QStringLiteral("بازگردانی");
}

void showBar(WindowCaptionBar &bar)
{
    bar.resize(1000, WindowCaptionBar::kHeight);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QApplication::processEvents();
}

} // namespace

class TestCaptionBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Motion::setDurationScale(0);
        AppTheme::registerFonts();
    }

    // Runs first: until a version has been read, the title is the bare name; the first successful
    // read is kept for every later bar of the process.
    void titleWithAndWithoutVersion()
    {
        AppVersioning::setPackageInfoSource([] { return std::optional<PackageInfo>(); });
        WindowCaptionBar unknown;
        QApplication::processEvents();
        QCOMPARE(titleOf(unknown), QStringLiteral("Tarvio"));

        AppVersioning::setPackageInfoSource([] {
            return std::optional<PackageInfo>(PackageInfo{QStringLiteral(" 1.5.3 "), QStringLiteral("0")});
        });
        WindowCaptionBar known;
        QApplication::processEvents();
        QCOMPARE(titleOf(known), QStringLiteral("Tarvio v1.5.3"));
        // The first bar keeps what it had.
        QCOMPARE(titleOf(unknown), QStringLiteral("Tarvio"));

        AppVersioning::setPackageInfoSource([] { return std::optional<PackageInfo>(); });
        WindowCaptionBar later;
        QCOMPARE(titleOf(later), QStringLiteral("Tarvio v1.5.3"));
        AppVersioning::setPackageInfoSource({});
    }

    void layoutAndLooks()
    {
        FakeShellHost host;
        WindowCaptionBar bar;
        showBar(bar);
        QCOMPARE(bar.height(), 42);
        auto *minimize = button(bar, "captionMinimize");
        auto *maximize = button(bar, "captionMaximize");
        auto *close = button(bar, "captionClose");
        QCOMPARE(minimize->size(), QSize(46, 42));
        // Left to right whatever the interface's direction: drag area, minimise, maximise, close.
        QCOMPARE(close->geometry().right(), 999);
        QCOMPARE(maximize->geometry().right() + 1, close->x());
        QCOMPARE(minimize->geometry().right() + 1, maximize->x());
        QCOMPARE(dragArea(bar)->geometry(), QRect(0, 0, minimize->x(), 42));
        QCOMPARE(dragArea(bar)->cursor().shape(), Qt::SizeAllCursor);
        QCOMPARE(minimize->toolTip(), QStringLiteral("کمینه کردن"));
        QCOMPARE(close->toolTip(), QStringLiteral("بستن"));
    }

    // On start the state is asked after the first frame on the screen (not after one drawn off the
    // screen before the show); a double click anywhere on the drag area, or the button, toggles
    // maximise through the shell, and the button's tooltip follows.
    void maximiseFollowsTheShell()
    {
        FakeShellHost host;
        host.maximized = true;
        WindowCaptionBar bar;
        auto *maximize = button(bar, "captionMaximize");
        QCOMPARE(maximize->toolTip(), QStringLiteral("بیشینه کردن"));
        bar.resize(1000, WindowCaptionBar::kHeight);
        QImage ahead(bar.size(), QImage::Format_ARGB32_Premultiplied);
        bar.render(&ahead);
        QApplication::processEvents();
        QVERIFY(host.calls.isEmpty());
        showBar(bar);
        WAIT_FOR_COMPARE(showsMaximized(bar), true);
        QCOMPARE(host.calls, QStringList{QStringLiteral("isMaximized")});
        QCOMPARE(maximize->toolTip(), QStringLiteral("بازگردانی"));

        QWidget *drag = dragArea(bar);
        QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(20, 21)); // on the logo
        WAIT_FOR_COMPARE(showsMaximized(bar), false);
        QCOMPARE(maximize->toolTip(), QStringLiteral("بیشینه کردن"));
        QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(drag->width() - 5, 21)); // empty part
        WAIT_FOR_COMPARE(showsMaximized(bar), true);
        QTest::mouseClick(maximize, Qt::LeftButton);
        WAIT_FOR_COMPARE(showsMaximized(bar), false);
        QCOMPARE(host.calls.count(QStringLiteral("toggleMaximize")), 3);

        // A failing shell counts as a window that is not maximised.
        host.maximized = false;
        QTest::mouseClick(maximize, Qt::LeftButton);
        WAIT_FOR_COMPARE(showsMaximized(bar), true);
        host.failing = true;
        QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(60, 21));
        WAIT_FOR_COMPARE(showsMaximized(bar), false);
        QCOMPARE(maximize->toolTip(), QStringLiteral("بیشینه کردن"));
    }

    void buttonsAndDrag()
    {
        FakeShellHost host;
        WindowCaptionBar bar;
        showBar(bar);
        host.calls.clear();
        QTest::mouseClick(button(bar, "captionMinimize"), Qt::LeftButton);
        QTest::mouseClick(button(bar, "captionClose"), Qt::LeftButton);
        QApplication::processEvents();
        QCOMPARE(host.calls, (QStringList{QStringLiteral("minimize"), QStringLiteral("close")}));

        // Pressing and moving on a button is no drag; on the drag area it is, once per press.
        host.calls.clear();
        auto *close = button(bar, "captionClose");
        QTest::mousePress(close, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(close, QPoint(30, 20));
        QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(30, 20));
        QWidget *drag = dragArea(bar);
        QTest::mousePress(drag, Qt::LeftButton, {}, QPoint(100, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(140, 22), drag->mapToGlobal(QPointF(140, 22)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(drag, &move);
        QMouseEvent further(QEvent::MouseMove, QPointF(180, 22), drag->mapToGlobal(QPointF(180, 22)), Qt::NoButton,
                            Qt::LeftButton, {});
        QApplication::sendEvent(drag, &further);
        QTest::mouseRelease(drag, Qt::LeftButton, {}, QPoint(180, 22));
        QApplication::processEvents();
        QCOMPARE(host.calls, (QStringList{QStringLiteral("close"), QStringLiteral("startDrag")}));
    }

    // Without a host every operation does nothing.
    void noHostIsHarmless()
    {
        WindowCaptionBar bar;
        showBar(bar);
        QTest::mouseClick(button(bar, "captionMinimize"), Qt::LeftButton);
        QTest::mouseDClick(dragArea(bar), Qt::LeftButton, {}, QPoint(40, 21));
        QApplication::processEvents();
        QCOMPARE(showsMaximized(bar), false);
    }
};

QTEST_MAIN(TestCaptionBar)
#include "tst_window_chrome_caption.moc"
