#include "app/tarvio_app.h"
#include "message_bar_view.h"
#include "ui/theme/app_theme.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "features/home/views/home_screen.h"
#include "features/update/views/app_update_dialog.h"
#include "manual_scheduler.h"
#include "app_window.h"
#include "artifacts.h"
#include "wait_for.h"
#include "sample_api.h"
#include "test_home.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "overlay_view.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

// The real window over the sample API in the home shell's first state: the update dialog that the
// shell opens by itself, then a notice in the message bar with a dialog card over it, closed by a
// click on the barrier. Screenshots of each step go to the artifacts folder.
namespace {

// The first and last columns of rect (in window coordinates) where text is drawn in the window as
// shown: pixels far from the colour of the area's top left corner. {-1, -1} when there are none.
std::pair<int, int> inkColumns(QWidget *window, const QRect &rect)
{
    const QImage shot = window->grab().toImage();
    const QColor ground = shot.pixelColor(rect.topLeft() + QPoint(1, 1));
    const auto far = [&ground](const QColor &c) {
        return qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green()) + qAbs(c.blue() - ground.blue()) > 180;
    };
    int first = -1, last = -1;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (far(shot.pixelColor(x, y))) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// A one-line text right-aligned in its label: it ends at the label's right edge, far from the left.
void verifyTextAtTheRight(QWidget *window, QLabel *label)
{
    const QRect area(label->mapTo(window, QPoint(0, 0)), label->size());
    const auto [first, last] = inkColumns(window, area);
    QVERIFY2(first >= 0, "no text drawn");
    QVERIFY2(area.right() - last <= 6,
             qPrintable(QStringLiteral("text ends %1 px before the right edge").arg(area.right() - last)));
    QVERIFY2(first - area.left() > 40,
             qPrintable(QStringLiteral("text starts %1 px after the left edge").arg(first - area.left())));
}

const QString kCardTitle = QStringLiteral("پیام آزمایشی");
// Markup characters stay as written: texts are plain.
const QString kCardText =
    QStringLiteral("این کادر روی صفحه اصلی باز شده است. برای بستن، بیرون از کادر کلیک کنید. <b>متن ساده</b>");

QWidget *makeCard()
{
    auto *card = new QWidget();
    card->setObjectName(QStringLiteral("shellTestCard"));
    card->setLayoutDirection(Qt::RightToLeft);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#shellTestCard { background: #0e1318; border-radius: 16px; border: 1px solid #26303a; }"
                       " QLabel { color: #f8fbff; }"));
    card->setFixedWidth(440);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(12);
    auto *title = new QLabel(kCardTitle, card);
    title->setObjectName(QStringLiteral("shellTestCardTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppTheme::font(AppTheme::TextRole::titleLarge));
    column->addWidget(title);
    auto *text = new QLabel(kCardText, card);
    text->setObjectName(QStringLiteral("shellTestCardText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge));
    column->addWidget(text);
    return card;
}

} // namespace

class TestShellFirstStateWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void messageBarAndOverlayOverTheShell();
};

void TestShellFirstStateWindow::messageBarAndOverlayOverTheShell()
{
    SampleServiceForWindow api; // it offers an update, which this test sees
    QVERIFY(api.started());

    std::optional<ManualScheduler> clock; // outlives the window, whose bar holds a timer of it
    TarvioApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WAIT_FOR_WITH_LIMIT(gateOf(window)->state().phase != AppBootstrapState::Phase::loading, std::chrono::seconds(20));
    QCOMPARE(gateOf(window)->state().phase, AppBootstrapState::Phase::home);
    auto *shell = window.findChild<HomeScreen *>();
    QVERIFY(shell);

    // The first state: no stored session, so a guest with the buy label; the menus loaded; the
    // update on offer shown by itself as the one overlay.
    OverlayHost *overlays = OverlayHost::of(&window);
    AppUpdateDialog *update = nullptr;
    WAIT_FOR_CALL([&] {
        update = window.findChild<AppUpdateDialog *>();
        return update && update->isVisible() && !shell->state().menuLists().categoryItems.isEmpty();
    });
    QVERIFY(!shell->state().hasValidSession());
    QCOMPARE(shell->state().accountLabel(), QStringLiteral("مهمان"));
    QCOMPARE(shell->state().subscriptionLabel(), QStringLiteral("خرید اشتراک"));
    QCOMPARE(OverlayView::openCount(overlays), 1);
    QCOMPARE(OverlayView::topContent(overlays), update);
    QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("shell-first-state-update.png")).isNull());
    QTest::mouseClick(update->findChild<QPushButton *>(QStringLiteral("appUpdateLater")), Qt::LeftButton);
    QCOMPARE(OverlayView::openCount(overlays), 0);
    WAIT_FOR(!window.findChild<AppUpdateDialog *>() && !overlays->isVisible());
    // The feed's text notice (one line at this width) reads from the right.
    auto *noticeText = window.findChild<QLabel *>(QStringLiteral("homeTextNoticeText"));
    QVERIFY(noticeText && noticeText->isVisible());
    verifyTextAtTheRight(&window, noticeText);
    if (QTest::currentTestFailed())
        return;

    // From here the clock is the test's, so the notice stays while it is looked at.
    clock.emplace();
    MessageBar *bar = MessageBar::of(&window);
    QCOMPARE(MessageBar::of(shell), bar);
    shell->state().showNotice(HomeShellState::kSessionEndedNotice);
    QCOMPARE(MessageBarView::shownText(bar), HomeShellState::kSessionEndedNotice);
    WAIT_FOR(bar->geometry().bottom() < window.height());
    auto *slide = bar->findChild<Motion::Tween *>();
    QVERIFY(slide);
    WAIT_FOR(!slide->running() && slide->value() == 1.0); // fully in
    auto *barText = bar->findChild<QLabel *>(QStringLiteral("messageBarText"));
    QCOMPARE(barText->text(), HomeShellState::kSessionEndedNotice);
    QCOMPARE(barText->textFormat(), Qt::PlainText);
    // At the bottom, in the middle, the whole text inside the bar.
    const QRect barRect = bar->geometry();
    QVERIFY(window.rect().contains(barRect));
    QVERIFY(qAbs(barRect.center().x() - window.rect().center().x()) <= 1);
    QVERIFY(window.height() - barRect.bottom() < 40);
    QVERIFY(bar->rect().contains(barText->geometry()));
    QVERIFY(barText->height() >= barText->heightForWidth(barText->width()));
    verifyTextAtTheRight(&window, barText);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("shell-first-state-message.png")).isNull());

    // A dialog card over everything, the bar included.
    OverlayOptions dialogOptions = OverlayOptions::dialog();
    dialogOptions.barrierLabel = QStringLiteral("بستن");
    dialogOptions.dismissResult = QStringLiteral("barrier");
    QWidget *card = makeCard();
    ResultCompletion answer = overlays->open(card, dialogOptions);
    QCOMPARE(OverlayView::openCount(overlays), 1);
    QCOMPARE(OverlayView::topContent(overlays), card);
    WAIT_FOR(card->isVisible());
    QVERIFY(overlays->isVisible());
    QCOMPARE(overlays->geometry(), window.rect());
    QVERIFY(window.childAt(barRect.center()) != bar && !bar->isAncestorOf(window.childAt(barRect.center())));
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("shellTestCardText"))->text(), kCardText);
    QCOMPARE(MessageBarView::shownText(bar), HomeShellState::kSessionEndedNotice);
    QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("shell-first-state-overlay.png")).isNull());

    // A click on the card keeps it; a click on the barrier answers with the dismiss result.
    QWidget *barrier = card->parentWidget();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, card->geometry().center());
    QCOMPARE(OverlayView::openCount(overlays), 1);
    QVERIFY(!answer.isDone());
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(60, barrier->height() / 2));
    QVERIFY(answer.isDone());
    QCOMPARE(answer.value()->toString(), QStringLiteral("barrier"));
    QCOMPARE(OverlayView::openCount(overlays), 0);
    WAIT_FOR(!overlays->isVisible());
    QCOMPARE(MessageBarView::shownText(bar), HomeShellState::kSessionEndedNotice);
    QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("shell-first-state-dismissed.png")).isNull());

    // The notice leaves after its 4 s.
    clock->advance(MessageBar::kDefaultDuration - std::chrono::milliseconds(1));
    QCOMPARE(MessageBarView::shownText(bar), HomeShellState::kSessionEndedNotice);
    clock->advance(std::chrono::milliseconds(1));
    QVERIFY(MessageBarView::shownText(bar).isEmpty());
    WAIT_FOR(!bar->isVisible());
    qunsetenv("TARVIO_API_BASE");
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestShellFirstStateWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_shell_first_state_window.moc"
