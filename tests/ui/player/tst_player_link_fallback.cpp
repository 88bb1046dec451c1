// The player's hand-over of an address it could not open: the browser's verdict may come after the
// player has closed, and its notice (and the copy when nothing took the address) still reaches the
// user over the window.
#include "core/async/completion.h"
#include "message_bar_view.h"
#include "core/platform/desktop_shell.h"
#include "features/player/views/single_player_screen.h"
#include "wait_for.h"
#include "ui/message_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QtTest>

namespace {

// A desktop host that holds its answer to "launchExternalUrl" until the test gives it.
class HeldDesktopShell final : public MethodChannelHandler
{
public:
    HeldDesktopShell() { MethodChannels::registerHandler(DesktopShell::kChannel, this); }
    ~HeldDesktopShell() override { MethodChannels::unregisterHandler(DesktopShell::kChannel, this); }

    QCoro::Task<QVariant> handleMethodCall(QString method, QVariant argument) override
    {
        if (method != u"launchExternalUrl")
            co_return QVariant();
        asked.append(argument.toString());
        const Completion<bool> held = answer;
        co_return QVariant(co_await held);
    }

    Completion<bool> answer;
    QStringList asked;
};

QCoro::Task<> flagWhenDone(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

} // namespace

class TestPlayerLinkFallback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lateVerdictStillShowsItsNotice_data();
    void lateVerdictStillShowsItsNotice();
};

void TestPlayerLinkFallback::lateVerdictStillShowsItsNotice_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("notice");
    QTest::newRow("a player took it") << true << QStringLiteral("این لینک در پلیر سیستم باز شد.");
    QTest::newRow("nothing took it: copied") << false << QStringLiteral("لینک پخش کپی شد.");
}

void TestPlayerLinkFallback::lateVerdictStillShowsItsNotice()
{
    QFETCH(bool, opens);
    QFETCH(QString, notice);
    HeldDesktopShell shell;
    QWidget window;
    window.resize(900, 600);
    QPointer<QWidget> player = new QWidget(&window);
    window.show();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QString address = QStringLiteral("https://media.example/film.mp4");

    bool done = false;
    auto handing =
        flagWhenDone(SinglePlayerScreen::openExternalLinkOrCopy(player, QStringLiteral(" ") + address), &done);
    WAIT_FOR(!shell.asked.isEmpty());
    QCOMPARE(shell.asked, QStringList{address});
    delete player; // the user closed the player while the opener was still at work
    shell.answer.complete(opens);
    WAIT_FOR(done);
    QCOMPARE(MessageBarView::shownText(&window), notice);
    QCOMPARE(QGuiApplication::clipboard()->text(), opens ? QStringLiteral("before") : address);
}

QTEST_MAIN(TestPlayerLinkFallback)
#include "tst_player_link_fallback.moc"
