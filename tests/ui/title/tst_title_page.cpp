// The title page as the user drives it over a recording shell: the chrome's hand-offs on stacked
// title pages, the account tile, the archive page opened by a person link with its seed, the
// archive page's own hand-offs, the content's two forms and the plain-text rule.
#include "ui/theme/app_theme.h"
#include "features/title/views/media_single_screen.h"
#include "features/title/views/comment_card.h"
#include "features/title/views/comments_tab.h"
#include "features/title/views/single_content_view.h"
#include "features/title/views/single_tab_views.h"
#include "features/title/views/title_controls.h"
#include "ui/chrome/chrome_page_frame.h"
#include "ui/chrome/right_sidebar_frame.h"
#include "ui/chrome/right_sidebar_parts.h"
#include "features/browse/views/archive_desktop_screen.h"
#include "features/browse/views/single_archive_screen.h"
#include "features/account/views/purchase_standalone_screen.h"
#include "page_test_env.h"
#include "painted_pixels.h"
#include "recording_navigator.h"
#include "reply_hold.h"
#include "run_task.h"
#include "scripted_server.h"
#include "settle.h"
#include "title_fixtures.h"
#include "wait_for.h"
#include "test_home.h"
#include "ui/motion.h"
#include "ui/page_stack.h"
#include "core/storage/persisted_state_store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QtTest>

namespace {

HomeMediaItem card(qint64 id)
{
    HomeMediaItem item;
    item.id = QStringLiteral("rail-%1").arg(id);
    item.title = QStringLiteral("<b>Card %1</b>").arg(id);
    item.postId = id;
    item.releaseYear = QStringLiteral("2020");
    item.stars = QStringLiteral("Tom Hardy، Elliot Page");
    item.genre = QStringLiteral("درام");
    return item;
}

// A sign-in page that closes at once.
QCoro::Task<> closedAtOnce()
{
    co_return;
}

// A shell (root page) with title pages over it; no API base, so no requests.
struct Stack
{
    // What the shell was asked to do (it outlives the pages).
    RecordingNavigator recorder;
    PageStack stack;

    Stack()
    {
        stack.setLayoutDirection(Qt::RightToLeft);
        stack.resize(1400, 900);
        stack.push(new QWidget);
        stack.show();
    }
    MediaSingleScreen *pushTitle(qint64 id, bool hasSession = false)
    {
        MediaSingleParams p;
        p.title = TitleRef::ofCard(card(id));
        p.opener = recorder.shellOpener();
        p.opener.hasSession = hasSession;
        p.opener.accountLabel = hasSession ? QStringLiteral("کاربر #5") : QStringLiteral("مهمان");
        auto *page = new MediaSingleScreen(std::move(p));
        stack.push(page);
        QCoreApplication::processEvents();
        return page;
    }
    template<typename T>
    T *top() const
    {
        return qobject_cast<T *>(stack.top());
    }
};

QAbstractButton *button(QWidget *page, const QString &name)
{
    for (auto *b : page->findChildren<QAbstractButton *>(name))
        if (b->isVisibleTo(page))
            return b;
    return nullptr;
}

// A page stack of the window's width with a root page, and a title page pushed over it.
MediaSingleScreen *pushTitleOver(PageStack &stack, int windowWidth)
{
    stack.setLayoutDirection(Qt::RightToLeft);
    stack.resize(windowWidth, 900);
    stack.push(new QWidget);
    stack.show();
    MediaSingleParams p;
    p.title = TitleRef::ofCard(card(7));
    auto *page = new MediaSingleScreen(std::move(p));
    stack.push(page);
    return page;
}

QPlainTextEdit *composerOf(const QWidget &tab)
{
    return tab.findChild<QPlainTextEdit *>(QStringLiteral("commentComposer"));
}

// The composer's frame colour as its style sheet draws it now.
QColor composerFrameColor(const QWidget &tab)
{
    static const QRegularExpression border(QStringLiteral("border: 1px solid (#[0-9a-fA-F]{8})"));
    const QRegularExpressionMatch m = border.match(composerOf(tab)->styleSheet());
    return m.hasMatch() ? QColor::fromString(m.captured(1)) : QColor();
}

// The columns a widget paints in, from its leftmost to its rightmost, in the coordinates of `in`;
// an empty pair when it paints nothing.
std::pair<int, int> inkColumns(QWidget *widget, QWidget *in)
{
    const QImage image = paintedAlone(widget);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (right < 0)
        return {};
    const int offset = widget->mapTo(in, QPoint()).x();
    return {offset + left, offset + right};
}

// The widgets of that name below root that show in its window.
QList<QWidget *> shownNamed(QWidget *root, const QString &name)
{
    QList<QWidget *> out;
    for (auto *w : root->findChildren<QWidget *>(name))
        if (w->isVisibleTo(root->window()))
            out.append(w);
    return out;
}

} // namespace

class TestTitlePage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillRightToLeft(); }

    // Every hand-off of the chrome returns to the shell, however many title pages are stacked:
    // one click on a sidebar destination shows it.
    void handOffsOnStackedPages()
    {
        TestHome home;
        TitleFixtures::storeSession(5, QStringLiteral("tok"));
        Stack s;
        s.pushTitle(1, true);
        s.pushTitle(2, true);
        MediaSingleScreen *third = s.pushTitle(1, true);
        QCOMPARE(s.stack.depth(), 4);
        QTest::mouseClick(button(third, QStringLiteral("sidebarNav6")), Qt::LeftButton);
        QCOMPARE(s.recorder.sections, QList<Section>{Section::downloads});
        QCOMPARE(s.stack.depth(), 1);

        s.pushTitle(1, true);
        MediaSingleScreen *second = s.pushTitle(2, true);
        QTest::mouseClick(button(second, QStringLiteral("sidebarNav2")), Qt::LeftButton);
        QCOMPARE(s.recorder.sections.last(), Section::artists);
        QCOMPARE(s.stack.depth(), 1);

        s.pushTitle(2, true);
        MediaSingleScreen *logo = s.pushTitle(3, true);
        logo->frame()->topBar()->params().onLogoTap();
        QCOMPARE(s.recorder.sections.last(), Section::home);
        QCOMPARE(s.stack.depth(), 1);

        MediaSingleScreen *menu = s.pushTitle(3, true);
        menu->handleTopMenuAction(TopCommandMenuAction::faq);
        QCOMPARE(s.recorder.menuActions, QList<TopCommandMenuAction>{TopCommandMenuAction::faq});
        QCOMPARE(s.stack.depth(), 1);

        s.pushTitle(4, true);
        MediaSingleScreen *fifth = s.pushTitle(5, true);
        fifth->openAccountFromSidebar();
        QCOMPARE(s.recorder.sections.last(), Section::userPanel);
        QCOMPARE(s.stack.depth(), 1);

        s.pushTitle(6, true);
        MediaSingleScreen *seventh = s.pushTitle(7, true);
        seventh->openPlaySettingsFromSidebar();
        QCOMPARE(s.recorder.sections.last(), Section::playSettings);
        QCOMPARE(s.stack.depth(), 1);

        s.pushTitle(6, true);
        s.pushTitle(7, true)->openArchiveFromHeader();
        QCOMPARE(s.recorder.sections.last(), Section::archive);
        QCOMPARE(s.stack.depth(), 1);

        s.pushTitle(6, true);
        MediaSingleScreen *eighth = s.pushTitle(8, true);
        QTest::mouseClick(button(eighth, QStringLiteral("topBarBack")), Qt::LeftButton);
        QCOMPARE(s.stack.depth(), 2);
        QVERIFY(s.recorder.loginRequests == 0);
    }

    // Signed out as the page sees it, the account tile opens the sign-in page and stays.
    void accountTileSignedOut()
    {
        TestHome home;
        Stack s;
        MediaSingleScreen *page = s.pushTitle(1, false);
        page->openAccountFromSidebar();
        WAIT_FOR(s.recorder.loginRequests == 1);
        QCOMPARE(s.stack.depth(), 2);
        QVERIFY(s.recorder.sections.isEmpty());
    }

    // The session ended while the page showed the user signed in (the opener said so, and so did
    // the stored session when the page opened): the account tile leads to the sign-in page, which
    // stays up, and a section of the user's own data passes it first and shows once the user has
    // signed in there (nothing when they leave it without).
    void clicksAfterTheSessionEnded_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("signsIn");
        QTest::addColumn<QList<Section>>("sections");
        QTest::addColumn<int>("depth");
        QTest::newRow("account tile, signed in there") << "account" << true << QList<Section>{} << 3;
        QTest::newRow("account tile, left") << "account" << false << QList<Section>{} << 3;
        QTest::newRow("history, signed in there") << "sidebarNav3" << true << QList<Section>{Section::history} << 1;
        QTest::newRow("history, left") << "sidebarNav3" << false << QList<Section>{} << 3;
        QTest::newRow("watchlist, signed in there") << "sidebarNav4" << true << QList<Section>{Section::watchlist} << 1;
        QTest::newRow("downloads") << "sidebarNav6" << false << QList<Section>{Section::downloads} << 1;
    }
    void clicksAfterTheSessionEnded()
    {
        QFETCH(QString, click);
        QFETCH(bool, signsIn);
        QFETCH(QList<Section>, sections);
        QFETCH(int, depth);
        TestHome home;
        TitleFixtures::storeSession(7001, QStringLiteral("tok"));
        Stack s;
        s.pushTitle(1, true);
        MediaSingleScreen *page = s.pushTitle(2, true);
        QCOMPARE(page->frame()->sidebar()->params().accountLabel, QStringLiteral("کاربر #7001"));
        // The 30 s probe of the shell ends it: the stored session is gone.
        PersistedStateStore().saveNow(PersistedState());
        // The sign-in page: the user signs in there (or leaves it), then it closes.
        bool signInShown = false;
        s.recorder.onRequireLogin = [&signInShown, signsIn] {
            signInShown = true;
            if (signsIn)
                TitleFixtures::storeSession(7001, QStringLiteral("tok2"));
            return closedAtOnce();
        };
        if (click == u"account") {
            page->openAccountFromSidebar();
        } else {
            QAbstractButton *target = button(page, click);
            QVERIFY(target);
            QTest::mouseClick(target, Qt::LeftButton);
        }
        WAIT_FOR(s.recorder.loginRequests == 1 || !sections.isEmpty());
        QCOMPARE(signInShown, sections != QList<Section>{Section::downloads});
        WAIT_FOR(s.recorder.sections == sections && s.stack.depth() == depth);
        if (depth > 1)
            QCOMPARE(s.top<MediaSingleScreen>(), page);
        if (depth > 1 && signsIn)
            WAIT_FOR(page->frame()->sidebar()->params().accountLabel == QStringLiteral("کاربر #7001"));
        else if (depth > 1)
            QCOMPARE(page->frame()->sidebar()->params().accountLabel, QStringLiteral("مهمان"));
    }

    // A page lower in the stack shows the account signed in (or out) on a page above it once it is
    // back in view.
    void lowerPageFollowsTheAccount()
    {
        TestHome home;
        Stack s;
        MediaSingleScreen *lower = s.pushTitle(1, false);
        MediaSingleScreen *upper = s.pushTitle(2, false);
        QVERIFY(!lower->frame()->sidebar()->params().hasSession);
        TitleFixtures::storeSession(42, QStringLiteral("tok"));
        QVERIFY(ChromePageFrame::popOnce(upper));
        QCOMPARE(s.top<MediaSingleScreen>(), lower);
        WAIT_FOR(lower->frame()->sidebar()->params().hasSession);
        QCOMPARE(lower->frame()->sidebar()->params().accountLabel, QStringLiteral("کاربر #42"));

        upper = s.pushTitle(2, false);
        QCOMPARE(upper->frame()->sidebar()->params().accountLabel, QStringLiteral("کاربر #42"));
        PersistedStateStore().saveNow(PersistedState());
        QVERIFY(ChromePageFrame::popOnce(upper));
        WAIT_FOR(!lower->frame()->sidebar()->params().hasSession);
        QCOMPARE(lower->frame()->sidebar()->params().accountLabel, QStringLiteral("مهمان"));
    }

    // A person's name on the hero panel pushes the archive page with its seed; that page keeps the
    // opener's account view, highlights the archive and returns every choice to the shell.
    void personLinkOpensArchivePage()
    {
        TestHome home;
        Stack s;
        MediaSingleScreen *page = s.pushTitle(1, false);
        TitleControls::TextPill *pill = nullptr;
        for (auto *p : page->findChildren<TitleControls::TextPill *>())
            if (p->text() == u"Elliot Page")
                pill = p;
        QVERIFY(pill);
        QTest::mouseClick(pill, Qt::LeftButton);
        auto *archive = s.top<SingleArchiveScreen>();
        QVERIFY(archive);
        QCOMPARE(archive->params().launchSeed.actor, std::optional<QString>(QStringLiteral("Elliot Page")));
        QVERIFY(!archive->params().launchSeed.clearFilters);
        QCOMPARE(archive->params().opener.accountLabel, QStringLiteral("مهمان"));
        ArchiveDesktopScreen *hosted = archive->archive();
        QVERIFY(hosted);
        QCOMPARE(hosted->params().launchSeed, std::optional<ArchiveLaunchSeed>(archive->params().launchSeed));
        QCOMPARE(hosted->params().seedRevision, 1);
        QCOMPARE(hosted->state().filterState().filters.actor, QStringLiteral("Elliot Page"));
        QCOMPARE(archive->frame()->sidebar()->params().selected, std::optional<Section>(Section::archive));
        QVERIFY(button(archive, QStringLiteral("topBarBack")));

        // Searches stack archive pages; titles open over them with "archive-" cards.
        archive->openArchiveFromSearch(QStringLiteral("a"));
        QCOMPARE(s.stack.depth(), 3);
        archive->openArchiveFromSearch(QStringLiteral(" ab "));
        QCOMPARE(s.stack.depth(), 4);
        QCOMPARE(s.top<SingleArchiveScreen>()->params().launchSeed.str, std::optional<QString>(QStringLiteral("ab")));
        s.top<SingleArchiveScreen>()->openSingle(42, QStringLiteral(" "), QStringLiteral(" http://x/p.png "));
        auto *opened = s.top<MediaSingleScreen>();
        QVERIFY(opened);
        QCOMPARE(opened->state().item().id, QStringLiteral("archive-42"));
        QCOMPARE(opened->state().item().title, QStringLiteral("بدون عنوان"));
        QCOMPARE(opened->state().item().posterUrl, QStringLiteral("http://x/p.png"));
        ChromePageFrame::popOnce(opened);

        // The highlighted archive destination does nothing; home returns to the shell.
        auto *top = s.top<SingleArchiveScreen>();
        top->handleSidebarSelected(Section::archive);
        QCOMPARE(s.stack.depth(), 4);
        QVERIFY(s.recorder.sections.isEmpty());
        top->handleSidebarSelected(Section::home);
        QCOMPARE(s.recorder.sections, QList<Section>{Section::home});
        QCOMPARE(s.stack.depth(), 1);
    }

    // The archive page follows the stored session too: after the session ended the account tile
    // leads to the sign-in page, and the history passes it first and shows once signed in there.
    void archivePageAfterTheSessionEnded()
    {
        TestHome home;
        TitleFixtures::storeSession(7001, QStringLiteral("tok"));
        Stack s;
        MediaSingleScreen *page = s.pushTitle(1, true);
        page->openArchiveByField(QStringLiteral("ستارگان"), QStringLiteral("Elliot Page"));
        auto *archive = s.top<SingleArchiveScreen>();
        QVERIFY(archive);
        QCOMPARE(archive->frame()->sidebar()->params().accountLabel, QStringLiteral("کاربر #7001"));
        PersistedStateStore().saveNow(PersistedState());
        archive->openAccountFromSidebar();
        QCOMPARE(s.recorder.loginRequests, 1);
        QVERIFY(s.recorder.sections.isEmpty());
        QCOMPARE(s.stack.depth(), 3);
        QCOMPARE(archive->frame()->sidebar()->params().accountLabel, QStringLiteral("مهمان"));
        s.recorder.onRequireLogin = [] {
            TitleFixtures::storeSession(7001, QStringLiteral("tok2"));
            return closedAtOnce();
        };
        archive->handleSidebarSelected(Section::history);
        WAIT_FOR(s.recorder.sections == QList<Section>{Section::history});
        QCOMPARE(s.recorder.loginRequests, 2);
        QCOMPARE(s.stack.depth(), 1);
    }

    // The archive page's subscription pill pushes the purchase page over it with the opener's
    // account view and the opener; the user's place stays below, and nothing goes to the shell.
    void archivePillPushesPurchasePage()
    {
        TestHome home;
        Stack s;
        MediaSingleScreen *page = s.pushTitle(1, false);
        page->openArchiveByField(QStringLiteral("ستارگان"), QStringLiteral("Elliot Page"));
        auto *archive = s.top<SingleArchiveScreen>();
        QVERIFY(archive);
        QCOMPARE(s.stack.depth(), 3);
        QAbstractButton *pill = button(archive, QStringLiteral("topBarSubscription"));
        QVERIFY(pill);
        QTest::mouseClick(pill, Qt::LeftButton);
        auto *purchase = s.top<PurchaseStandaloneScreen>();
        QVERIFY(purchase);
        QCOMPARE(s.stack.depth(), 4);
        QVERIFY(s.recorder.sections.isEmpty());
        QVERIFY(!purchase->findChild<ChromePageFrame *>()->sidebar()->params().hasSession);
        QCOMPARE(purchase->findChild<ChromePageFrame *>()->sidebar()->params().accountLabel, QStringLiteral("مهمان"));
        // The opener goes on: a section chosen there reaches the shell.
        purchase->handleSidebarSelected(Section::artists);
        QCOMPARE(s.recorder.sections, QList<Section>{Section::artists});
        QCOMPARE(s.stack.depth(), 1);

        // Its sign-in shortcut opens the sign-in page without closing anything; back returns to
        // the archive page.
        page = s.pushTitle(1, false);
        page->openArchiveByField(QStringLiteral("ستارگان"), QStringLiteral("Elliot Page"));
        archive = s.top<SingleArchiveScreen>();
        archive->openPurchaseFromHeader();
        purchase = s.top<PurchaseStandaloneScreen>();
        QVERIFY(purchase);
        QTest::mouseClick(button(purchase, QStringLiteral("sidebarSignIn")), Qt::LeftButton);
        WAIT_FOR(s.recorder.loginRequests == 1);
        QCOMPARE(s.top<PurchaseStandaloneScreen>(), purchase);
        QVERIFY(ChromePageFrame::popOnce(purchase));
        QCOMPARE(s.top<SingleArchiveScreen>(), archive);
    }

    // The placeholder "ثبت نشده" in the opened card's texts shows nowhere on the hero: no Persian
    // name line, no chip, no release after the title, the page's own plot text.
    void heroShowsNoPlaceholder()
    {
        TestHome home;
        Stack s;
        MediaSingleParams p;
        p.title = TitleRef::ofCard(card(9));
        HomeMediaItem &item = p.title.card;
        const QString placeholder = QStringLiteral("ثبت نشده");
        item.title = QStringLiteral("Card 9");
        item.releaseYear = placeholder;
        item.faName = placeholder;
        item.description = placeholder;
        item.durationText = QStringLiteral(" ثبت نشده ");
        item.genre = placeholder;
        item.stars = placeholder;
        item.country = placeholder;
        item.ratingText = placeholder;
        p.opener = s.recorder.shellOpener();
        p.opener.accountLabel = QStringLiteral("مهمان");
        auto *page = new MediaSingleScreen(std::move(p));
        s.stack.push(page);
        QCoreApplication::processEvents();
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("singleTitle"))->text(), QStringLiteral("Card 9"));
        QVERIFY(!page->findChild<QLabel *>(QStringLiteral("singleFaName")));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("singlePlot"))->text(),
                 QStringLiteral("خلاصه داستان این عنوان هنوز ثبت نشده است."));
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("singleChips")));
        QVERIFY(page->findChildren<QWidget *>(QStringLiteral("linkedInfoRow")).isEmpty());
        for (auto *pill : page->findChildren<TitleControls::TextPill *>())
            QVERIFY2(!pill->text().contains(placeholder), qPrintable(pill->text()));
        for (auto *label : page->findChildren<QLabel *>())
            QVERIFY2(label->text().trimmed() != placeholder
                         && !label->text().contains(QStringLiteral("ثبت نشده دقیقه")),
                     qPrintable(label->objectName()));
    }

    // The composer's frame turns amber over 140 ms when it takes focus, and back when it loses it.
    void composerFocusFrameChanges()
    {
        Motion::setDurationScale(1);
        const auto restore = qScopeGuard([] { Motion::setDurationScale(0); });
        CommentsTab tab(CommentsTab::Handlers{});
        tab.resize(900, 600);
        tab.show();
        const QColor idle = composerFrameColor(tab);
        const QColor amber = QColor::fromRgba(TitleControls::kAmber);
        QCOMPARE(idle.alpha(), 0x1F);
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(composerOf(tab), &in);
        // Finished animations go at the next turn of the event loop: only the running one counts.
        const auto running = [&tab] {
            QList<QVariantAnimation *> out;
            for (QVariantAnimation *a : tab.findChildren<QVariantAnimation *>())
                if (a->state() != QAbstractAnimation::Stopped)
                    out.append(a);
            return out;
        };
        QList<QVariantAnimation *> steps = running();
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.first()->duration(), 140);
        steps.first()->pause();
        steps.first()->setCurrentTime(70);
        const QColor half = composerFrameColor(tab);
        QVERIFY2(half.alpha() > idle.alpha() && half.alpha() < 255, qPrintable(half.name(QColor::HexArgb)));
        steps.first()->setCurrentTime(140);
        QCOMPARE(composerFrameColor(tab).rgba(), amber.rgba());
        QVERIFY(composerOf(tab)->styleSheet().contains(amber.name(QColor::HexArgb), Qt::CaseInsensitive));

        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(composerOf(tab), &out);
        steps = running();
        QCOMPARE(steps.size(), 1);
        steps.first()->pause();
        steps.first()->setCurrentTime(70);
        QVERIFY(composerFrameColor(tab).alpha() < 255);
        steps.first()->setCurrentTime(140);
        QCOMPARE(composerFrameColor(tab).rgba(), idle.rgba());
    }

    // A vote in flight fades the comment's vote pills to 62 % over 140 ms; the cards are built anew
    // on every change, and the new ones go on from where the old ones stood.
    void busyVotePillsFade()
    {
        Motion::setDurationScale(1);
        const auto restore = qScopeGuard([] { Motion::setDurationScale(0); });
        CommentsTab tab(CommentsTab::Handlers{});
        tab.resize(900, 800);
        SingleCommentItem c;
        c.id = QStringLiteral(" 12 ");
        c.author = QStringLiteral("علی");
        CommentsTab::Inputs inputs;
        inputs.thread.items = {c};
        inputs.thread.hasMore = false;
        tab.setInputs(inputs);
        tab.show();
        QCOMPARE(tab.findChild<CommentCard *>()->voteOpacity(), 1.0);

        inputs.state.votesInFlight = {QStringLiteral("12")};
        tab.setInputs(inputs);
        CommentCard *card = tab.findChild<CommentCard *>();
        QList<QVariantAnimation *> steps = card->findChildren<QVariantAnimation *>();
        QCOMPARE(steps.size(), 2); // the dislike and the like pill
        for (QVariantAnimation *a : steps) {
            QCOMPARE(a->duration(), 140);
            a->pause();
            a->setCurrentTime(70);
        }
        const qreal halfway = card->voteOpacity();
        QVERIFY2(halfway < 1.0 && halfway > 0.62, qPrintable(QString::number(halfway)));

        // Another change mid-way: the new card starts where this one stands.
        tab.setInputs(inputs);
        card = tab.findChild<CommentCard *>();
        QVERIFY(qAbs(card->voteOpacity() - halfway) < 1e-9);
        steps = card->findChildren<QVariantAnimation *>();
        for (QVariantAnimation *a : steps) {
            a->pause();
            a->setCurrentTime(a->duration());
        }
        QVERIFY(qAbs(card->voteOpacity() - 0.62) < 1e-9);

        // The answer: back to full over the same time.
        inputs.state.votesInFlight.clear();
        tab.setInputs(inputs);
        card = tab.findChild<CommentCard *>();
        QVERIFY(qAbs(card->voteOpacity() - 0.62) < 1e-9);
        steps = card->findChildren<QVariantAnimation *>();
        QCOMPARE(steps.size(), 2);
        for (QVariantAnimation *a : steps) {
            a->pause();
            a->setCurrentTime(140);
        }
        QCOMPARE(card->voteOpacity(), 1.0);
    }

    // 1060 px of content is the wide form, 1059 the narrow one; the poster follows the width.
    void contentForms_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("poster");
        QTest::newRow("800") << 800 << false << 220;
        QTest::newRow("1059") << 1059 << false << 254;
        QTest::newRow("1060") << 1060 << true << 254;
        QTest::newRow("1200") << 1200 << true << 288;
        QTest::newRow("2000") << 2000 << true << 360;
    }
    void contentForms()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(int, poster);
        QCOMPARE(SingleContentView::isWideForm(width), wide);
        QCOMPARE(SingleContentView::posterWidth(width), poster);
    }

    // The first frame of a pushed page already has the form of the width it is shown at (the
    // content is built before the page has a width of its own). A window resized just after it is
    // shown (a window manager maximising it) has the form of its new width in its next frame too:
    // the first width the page gets while shown does not wait for the settling delay.
    void shownFormFromTheFirstFrame_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("thenWidth");
        QTest::newRow("wide") << 1400 << true << 1000;
        QTest::newRow("narrow") << 1000 << false << 1400;
    }
    void shownFormFromTheFirstFrame()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, wide);
        QFETCH(int, thenWidth);
        TestHome home;
        PageStack stack;
        MediaSingleScreen *page = pushTitleOver(stack, windowWidth);
        const QWidget *viewport = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"))->viewport();
        // No event loop turn: what the first paint would show.
        QCOMPARE(page->content()->wide(), wide);
        QCOMPARE(page->content()->width(), viewport->width());

        stack.resize(thenWidth, stack.height());
        // What is posted is done before the next paint; the settling delay's timer has not run.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(page->content()->wide(), !wide);
        QCOMPARE(page->content()->width(), viewport->width());
    }

    // The sidebar widened over the page narrows the content (1208 to 994 px in a 1280 px window,
    // under the wide form's 1060) but keeps the form and the poster it has at rest: the page does
    // not restack under the pointer, and is laid out in the narrower width; back at rest it keeps
    // its form.
    void widenedSidebarKeepsTheForm_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("wide");
        QTest::newRow("wide at rest") << 1280 << true;
        QTest::newRow("narrow at rest") << 1100 << false;
    }
    void widenedSidebarKeepsTheForm()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, wide);
        const double scale = Motion::durationScale();
        Motion::setDurationScale(0);
        const auto restore = qScopeGuard([scale] { Motion::setDurationScale(scale); });
        TestHome home;
        PageStack stack;
        MediaSingleScreen *page = pushTitleOver(stack, windowWidth);
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"));
        QWidget *viewport = scroll->viewport();
        const int atRest = viewport->width();
        QCOMPARE(page->content()->wide(), wide);
        const auto posterWidth = [page] {
            return page->content()->findChild<QWidget *>(QStringLiteral("singlePoster"))->width();
        };
        const int poster = posterWidth();

        // Each settled width is laid out by a new content.
        const auto relaidOut = [page](const QWidget *before) {
            return TestTasks::waitUntil([&] { return page->content() != before; });
        };
        QPointer<QWidget> built = page->content();
        page->frame()->findChild<SidebarFrame *>(QStringLiteral("sidebarFrame"))->setExpanded(true);
        const int narrowed = viewport->width();
        QVERIFY(narrowed < atRest);
        if (wide)
            QVERIFY(!SingleContentView::isWideForm(narrowed));
        QVERIFY(relaidOut(built));
        QCOMPARE(page->content()->width(), narrowed);
        QCOMPARE(page->content()->wide(), wide);
        QCOMPARE(posterWidth(), poster);

        built = page->content();
        page->frame()->findChild<SidebarFrame *>(QStringLiteral("sidebarFrame"))->setExpanded(false);
        QVERIFY(relaidOut(built));
        QCOMPARE(page->content()->wide(), wide);
    }

    void tileWidths_data()
    {
        QTest::addColumn<double>("offered");
        QTest::addColumn<double>("related");
        QTest::addColumn<double>("lists");
        QTest::newRow("1050") << 1050.0 << 140.0 << 360.0;
        QTest::newRow("1128") << 1128.0 << 140.0 << 360.0;
        QTest::newRow("1578") << 1578.0 << 200.0 << (1578 - 44.8) / 4.2;
        QTest::newRow("1800") << 1800.0 << (1800 - 78) / 7.5 << (1800 - 44.8) / 4.2;
        QTest::newRow("2228.8") << 2228.8 << (2228.8 - 78) / 7.5 << 520.0;
        QTest::newRow("unbounded") << 0.0 << 188.0 << 470.0;
    }
    void tileWidths()
    {
        QFETCH(double, offered);
        QFETCH(double, related);
        QFETCH(double, lists);
        QCOMPARE(relatedTileWidth(offered), related);
        QCOMPARE(userListCardWidth(offered), lists);
    }

    // «پاسخ» under a comment far down the thread brings the box into view with the cursor in it.
    void replyPutsTheCursorInTheBox()
    {
        QScrollArea area;
        area.setLayoutDirection(Qt::RightToLeft);
        area.setWidgetResizable(true);
        area.resize(900, 420);
        auto *tab = new CommentsTab(CommentsTab::Handlers{});
        CommentsTab::Inputs in;
        for (int i = 1; i <= 12; ++i) {
            SingleCommentItem c;
            c.id = QString::number(i);
            c.author = QStringLiteral("کاربر %1").arg(i);
            c.text = QStringLiteral("دیدگاه شماره %1").arg(i);
            in.thread.items.append(c);
        }
        in.thread.hasMore = false;
        tab->setInputs(in);
        area.setWidget(tab);
        area.show();
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QPlainTextEdit *composer = composerOf(*tab);
        // The window gave the box the focus when it opened; the user has clicked elsewhere since.
        composer->clearFocus();
        QVERIFY(!composer->hasFocus());
        const QList<CommentCard *> cards = tab->findChildren<CommentCard *>();
        QCOMPARE(cards.size(), 12);
        CommentCard *last = cards.last();
        QVERIFY(!area.viewport()->rect().contains(QRect(composer->mapTo(area.viewport(), QPoint()), composer->size())));
        QTest::mouseClick(last->findChild<QAbstractButton *>(QStringLiteral("commentReply")), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(composer->hasFocus());
        QVERIFY(area.viewport()->rect().contains(QRect(composer->mapTo(area.viewport(), QPoint()), composer->size())));
        QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("commentReplyTarget"))->text(),
                 QStringLiteral("در حال پاسخ به: کاربر 12"));
    }

    // Comment text is plain text, each paragraph in its own direction; the composer is cleared only
    // when the send was accepted, and a one-character text sends nothing.
    void commentsView()
    {
        QList<std::pair<QString, qint64>> sent;
        QStringList notices;
        bool accept = false;
        CommentsTab::Handlers h;
        h.onSend = [&sent, &accept](QString text, qint64 parent) -> QCoro::Task<bool> {
            sent.append({text, parent});
            co_return accept;
        };
        h.onNotice = [&notices](const QString &t) { notices.append(t); };
        CommentsTab tab(h);
        tab.resize(900, 800);
        SingleCommentItem c;
        c.id = QStringLiteral("۱۲۳");
        c.author = QStringLiteral("علی");
        c.text = QStringLiteral("<a href=\"x\">link</a> <img src=y>\nسلام دوستان");
        SingleCommentItem english;
        english.id = QStringLiteral("7");
        english.text = QStringLiteral("A fine film, worth it.");
        c.replies = {english};
        CommentsTab::Inputs in;
        in.thread.items = {c};
        in.thread.hasMore = false;
        tab.setInputs(in);
        tab.show();
        const QList<CommentCard *> cards = tab.findChildren<CommentCard *>();
        QCOMPARE(cards.size(), 2);
        QList<QLabel *> paragraphs = cards[0]->findChildren<QLabel *>(QStringLiteral("commentParagraph"));
        QCOMPARE(paragraphs.size(), 2);
        QCOMPARE(paragraphs[0]->text(), QStringLiteral("<a href=\"x\">link</a> <img src=y>"));
        QCOMPARE(paragraphs[0]->textFormat(), Qt::PlainText);
        QCOMPARE(paragraphs[0]->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(paragraphs[1]->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(cards[1]->findChild<QLabel *>(QStringLiteral("commentParagraph"))->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(cards[1]->findChild<QLabel *>(QStringLiteral("commentAuthor"))->text(), QStringLiteral("کاربر"));
        QVERIFY(tab.findChild<QLabel *>(QStringLiteral("commentsEnd")));

        composerOf(tab)->setPlainText(QStringLiteral(" x "));
        TestTasks::run(tab.submit());
        QVERIFY(sent.isEmpty());
        QCOMPARE(notices, QStringList{QStringLiteral("متن دیدگاه کوتاه است.")});

        QTest::mouseClick(cards[0]->findChild<QAbstractButton *>(QStringLiteral("commentReply")), Qt::LeftButton);
        QWidget *replyLine = tab.findChild<QWidget *>(QStringLiteral("commentReplyLine"));
        QVERIFY(replyLine->isVisible());
        composerOf(tab)->setPlainText(QStringLiteral("  پاسخ  "));
        TestTasks::run(tab.submit());
        QCOMPARE(sent.last(), std::make_pair(QStringLiteral("پاسخ"), qint64(123)));
        QCOMPARE(composerOf(tab)->toPlainText(), QStringLiteral("  پاسخ  "));
        QVERIFY(replyLine->isVisible());
        accept = true;
        TestTasks::run(tab.submit());
        QCOMPARE(sent.last(), std::make_pair(QStringLiteral("پاسخ"), qint64(123)));
        QVERIFY(composerOf(tab)->toPlainText().isEmpty());
        QVERIFY(!replyLine->isVisible());

        // A vote in flight fades its pills; the last comment stands in for an empty thread.
        in.state.votesInFlight = {QStringLiteral("۱۲۳")};
        tab.setInputs(in);
        CommentsTab::Inputs empty;
        empty.lastCommentAuthor = QStringLiteral("مریم");
        empty.lastCommentText = QStringLiteral("عالی بود");
        empty.thread.hasMore = false;
        tab.setInputs(empty);
        QCOMPARE(tab.findChildren<CommentCard *>().size(), 1);
        QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("commentAuthor"))->text(), QStringLiteral("مریم"));
        QVERIFY(tab.findChild<QLabel *>(QStringLiteral("commentsEnd")));
    }

    // Switching tabs while scrolled keeps the tab row where it is on the screen, also when the new
    // tab is much shorter than the page was scrolled (the page keeps the height that takes): the
    // next click at the same place lands on the same row.
    // The download box answers after the detail, while the download tab shows its spinner: the
    // page puts what came into the tab in the spinner's place (a film's rows, a series' season
    // panels, the retry box of a failed load).
    void downloadTabTakesTheBoxWhenItComes_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<qint64>("postId");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("box"); // fixture of the answer; none for a failure
        QTest::addColumn<QString>("shown"); // object name of the tab's view of the answer
        QTest::addColumn<int>("count");
        QTest::newRow("a film's box") << "film.json" << qint64(101) << 200 << "download-film.json"
                                      << "movieDownloadRow" << 3;
        QTest::newRow("a series' box") << "series.json" << qint64(201) << 200 << "download-series.json"
                                       << "seasonDownloadPanel" << 2;
        QTest::newRow("a failed load") << "film.json" << qint64(101) << 500 << ""
                                       << "retryTabBox" << 1;
    }
    void downloadTabTakesTheBoxWhenItComes()
    {
        QFETCH(QString, detail);
        QFETCH(qint64, postId);
        QFETCH(int, status);
        QFETCH(QString, box);
        QFETCH(QString, shown);
        QFETCH(int, count);
        using Reply = ScriptedServer::Reply;
        TestHome home;
        ScriptedServer server;
        auto hold = std::make_shared<ReplyHold>();
        // A check that fails lets the held answer go before the server stops.
        const auto release = qScopeGuard([hold] { hold->open(); });
        server.script("GET", "/single", {Reply::json(200, TitleFixtures::titleFixture(detail))});
        server.handle(
            "POST", "/downloadLinks",
            ReplyHold::answer(
                hold, Reply::json(status, box.isEmpty() ? QByteArray("{}") : TitleFixtures::titleFixture(box))));
        PageStack stack;
        stack.setLayoutDirection(Qt::RightToLeft);
        stack.resize(1400, 900);
        stack.push(new QWidget);
        stack.show();
        MediaSingleParams p;
        p.opener.apiBase = server.baseUrl();
        p.title.card.id = QStringLiteral("rail-%1").arg(postId);
        p.title.card.title = QStringLiteral("Title %1").arg(postId);
        p.title.card.postId = postId;
        auto *page = new MediaSingleScreen(std::move(p));
        stack.push(page);
        WAIT_FOR(hold->arrived() == 1 && page->state().detail().has_value());
        WAIT_FOR(shownNamed(page, QStringLiteral("tabLoading")).size() == 1);
        QVERIFY(TestTasks::settle(1));
        QVERIFY(shownNamed(page, shown).isEmpty());

        hold->open();
        WAIT_FOR(!page->state().downloadLinksLoading());
        WAIT_FOR_COMPARE(shownNamed(page, shown).size(), count);
        QVERIFY(shownNamed(page, QStringLiteral("tabLoading")).isEmpty());
    }

    // Every more-information row of names (the cast, the genres, the countries) reads right to
    // left, as the hero's chips of the same names: the first name at the right of the run, each
    // next one to its left; the run stands at the left end of its row like the other values (here
    // the row of the cast or of the genres, given one name).
    void namedRunsReadRightToLeft_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("stars");
        QTest::addColumn<QStringList>("genres");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QStringList>("names");
        const QString cast = QStringLiteral("ستارگان");
        const QString genre = QStringLiteral("ژانر");
        const QString country = QStringLiteral("کشور");
        const QStringList drama{QStringLiteral("درام")};
        QTest::newRow("Latin names") << cast << QStringLiteral("Tom Hardy، Elliot Page، Cillian Murphy") << drama
                                     << QString() << QStringList{"Tom Hardy", "Elliot Page", "Cillian Murphy"};
        QTest::newRow("Persian names") << cast
                                       << QStringLiteral("علی نصیریان | عزت‌الله انتظامی")
                                       << drama << QString()
                                       << QStringList{"علی نصیریان", "عزت‌الله انتظامی"};
        const QStringList genres{QStringLiteral("درام"), QStringLiteral("جنایی"),
                                 QStringLiteral("هیجان‌انگیز")};
        QTest::newRow("Persian genres") << genre << QStringLiteral("علی نصیریان") << genres << QString() << genres;
        QTest::newRow("Latin countries") << country << QStringLiteral("علی نصیریان") << drama
                                         << QStringLiteral("USA، UK، France") << QStringList{"USA", "UK", "France"};
        QTest::newRow("Persian countries") << country << QStringLiteral("علی نصیریان") << drama
                                           << QStringLiteral("ایران، فرانسه") << QStringList{"ایران", "فرانسه"};
    }
    void namedRunsReadRightToLeft()
    {
        QFETCH(QString, label);
        QFETCH(QString, stars);
        QFETCH(QStringList, genres);
        QFETCH(QString, country);
        QFETCH(QStringList, names);
        TitleDisplay::SingleDisplayValues values;
        values.activeTab = SingleTab::moreInfo;
        values.stars = stars;
        values.genres = genres;
        if (!country.isEmpty())
            values.country = country;
        QList<std::pair<QString, QString>> opened;
        SingleTabHandlers h;
        h.onOpenArchiveField = [&opened](const QString &field, const QString &value) { opened.append({field, value}); };
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&host);
        column->addWidget(buildSingleTabView(values, h, false, std::nullopt, 900, nullptr));
        host.resize(900, 700);
        host.show();
        QCoreApplication::processEvents();
        const auto rowOf = [&host](const QString &label) -> QWidget * {
            for (QWidget *row : host.findChildren<QWidget *>(QStringLiteral("moreInfoRow"))) {
                const QList<QLabel *> labels = row->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
                if (!labels.isEmpty() && labels.first()->text() == label)
                    return row;
            }
            return nullptr;
        };
        const QString otherLabel = label == u"ستارگان" ? QStringLiteral("ژانر") : QStringLiteral("ستارگان");
        QWidget *row = rowOf(label);
        QWidget *other = rowOf(otherLabel);
        QVERIFY(row && other);
        const QList<QAbstractButton *> items = row->findChildren<QAbstractButton *>();
        QCOMPARE(items.size(), names.size());
        const auto leftOf = [row](const QWidget *w) { return w->mapTo(row, QPoint()).x(); };
        const auto rightOf = [row](const QWidget *w) { return w->mapTo(row, QPoint(w->width(), 0)).x(); };
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i]->text(), names[i]);
            if (i > 0)
                QVERIFY2(rightOf(items[i]) <= leftOf(items[i - 1]),
                         qPrintable(QStringLiteral("%1 at %2..%3, %4 at %5..%6")
                                        .arg(names[i])
                                        .arg(leftOf(items[i]))
                                        .arg(rightOf(items[i]))
                                        .arg(names[i - 1])
                                        .arg(leftOf(items[i - 1]))
                                        .arg(rightOf(items[i - 1]))));
        }
        // The run ends at the left where the other row's value begins.
        auto *otherValue = other->findChild<QAbstractButton *>();
        QVERIFY(otherValue);
        QCOMPARE(leftOf(items.last()), otherValue->mapTo(other, QPoint()).x());
        QTest::mouseClick(items.first(), Qt::LeftButton);
        QCOMPARE(opened, (QList<std::pair<QString, QString>>{{label, names.first()}}));
    }

    // A comment's text reads in its own direction, and stands at the right under its author in
    // either: a Latin comment is not drawn at the far side of the card.
    void commentTextStandsUnderItsAuthor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("Latin") << QStringLiteral("A fine film.") << Qt::LeftToRight;
        QTest::newRow("Persian") << QStringLiteral("فیلم خوبی بود") << Qt::RightToLeft;
        QTest::newRow("Latin, then Persian") << QStringLiteral("Inception فیلم خوبی بود") << Qt::LeftToRight;
        QTest::newRow("Persian, then Latin") << QStringLiteral("فیلم Inception خوب بود") << Qt::RightToLeft;
        QTest::newRow("digits, then Latin") << QStringLiteral("10/10, great") << Qt::LeftToRight;
    }
    void commentTextStandsUnderItsAuthor()
    {
        QFETCH(QString, text);
        QFETCH(Qt::LayoutDirection, direction);
        SingleCommentItem comment;
        comment.id = QStringLiteral("5");
        comment.author = QStringLiteral("نگار");
        comment.text = text;
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&host);
        auto *card = new CommentCard(comment, 0, CommentVoteChoice::none, false, {}, {}, {});
        column->addWidget(card);
        host.resize(900, 220);
        host.show();
        QCoreApplication::processEvents();
        auto *paragraph = card->findChild<QLabel *>(QStringLiteral("commentParagraph"));
        QVERIFY(paragraph);
        QCOMPARE(paragraph->text(), text);
        QCOMPARE(paragraph->layoutDirection(), direction);
        const auto [authorLeft, authorRight] =
            inkColumns(card->findChild<QLabel *>(QStringLiteral("commentAuthor")), card);
        const auto [textLeft, textRight] = inkColumns(paragraph, card);
        QVERIFY(authorRight > 0 && textRight > 0);
        // The text ends where the author ends (give or take a glyph's side bearing), in the card's
        // right half.
        QVERIFY2(std::abs(textRight - authorRight) <= 4,
                 qPrintable(QStringLiteral("text %1..%2, author %3..%4")
                                .arg(textLeft)
                                .arg(textRight)
                                .arg(authorLeft)
                                .arg(authorRight)));
        QVERIFY2(textLeft > card->width() / 2, qPrintable(QString::number(textLeft)));
    }

    void tabRowStaysInPlace_data()
    {
        QTest::addColumn<int>("scrolledAbove"); // px short of the long tab's end
        QTest::newRow("at the long tab's end") << 0;
        QTest::newRow("short of the end") << 120;
    }
    void tabRowStaysInPlace()
    {
        QFETCH(int, scrolledAbove);
        const double scale = Motion::durationScale();
        Motion::setDurationScale(0);
        const auto restore = qScopeGuard([scale] { Motion::setDurationScale(scale); });
        TestHome home;
        PageStack stack;
        MediaSingleScreen *page = pushTitleOver(stack, 1280);
        stack.resize(1280, 800);
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"));
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("singleTab2")), Qt::LeftButton);
        QCOMPARE(page->state().activeTab(), SingleTab::moreInfo);
        QCoreApplication::processEvents();
        const int longHeight = page->content()->height();
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->setValue(bar->maximum() - scrolledAbove);
        const auto rowY = [page] {
            return page->findChild<QWidget *>(QStringLiteral("singleTabBar"))->mapTo(page, QPoint()).y();
        };
        const int before = rowY();
        // The row is on the screen, where the user clicks it.
        QVERIFY2(before > 0 && before < scroll->viewport()->height(), qPrintable(QString::number(before)));
        auto *moreInfoEntry = page->findChild<QAbstractButton *>(QStringLiteral("singleTab2"));
        const QPoint moreInfoAt = moreInfoEntry->mapTo(page, moreInfoEntry->rect().center());

        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("singleTab3")), Qt::LeftButton);
        QCOMPARE(page->state().activeTab(), SingleTab::userLists);
        QCoreApplication::processEvents();
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("moreInfoTab")) == nullptr);
        QCOMPARE(rowY(), before);
        // The lists tab is the shorter one: only the kept height holds the row in place.
        QLayout *layout = page->content()->layout();
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(page->content()->width())
                                                       : layout->totalSizeHint().height();
        QVERIFY2(needed < longHeight - scrolledAbove, qPrintable(QStringLiteral("%1 %2").arg(needed).arg(longHeight)));

        // The click at the old place of the more-information entry still finds it.
        QWidget *hit = page->childAt(moreInfoAt);
        QVERIFY(hit);
        QCOMPARE(hit->objectName(), QStringLiteral("singleTab2"));
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(page, moreInfoAt));
        QCOMPARE(page->state().activeTab(), SingleTab::moreInfo);
        QCoreApplication::processEvents();
        QCOMPARE(rowY(), before);
    }

    // Before any detail: the card's values, all five tabs, the trailer inert, server text as text.
    void cardValuesShown()
    {
        TestHome home;
        Stack s;
        MediaSingleScreen *page = s.pushTitle(9, false);
        auto *title = page->findChild<QLabel *>(QStringLiteral("singleTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("\u200E\u2068<b>Card 9</b>\u2069 \u20682020\u2069"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("singlePlot"))->text(),
                 QStringLiteral("خلاصه داستان این عنوان هنوز ثبت نشده است."));
        QCOMPARE(page->findChildren<QAbstractButton *>(QRegularExpression(QStringLiteral("^singleTab\\d$"))).size(), 5);
        QVERIFY(page->findChild<QAbstractButton *>(QStringLiteral("singleTab1")));
        for (auto *b : page->findChildren<TitleControls::ActionButton *>())
            if (b->text() == u"پخش تریلر")
                QVERIFY(b->cursor().shape() != Qt::PointingHandCursor);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("singleSatisfaction"))->text(),
                 QStringLiteral("%0 رضایت براساس (0 رای کاربران)"));
        // The more-information tab, then the download tab again.
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("singleTab2")), Qt::LeftButton);
        QCOMPARE(page->state().activeTab(), SingleTab::moreInfo);
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("moreInfoTab")));
    }
};

QTEST_MAIN(TestTitlePage)
#include "tst_title_page.moc"
