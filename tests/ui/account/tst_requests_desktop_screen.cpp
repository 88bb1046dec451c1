/*
 * Drives the account's requests screen and its create dialog against a scripted HTTP server, from
 * column rule and labels to a submitted request. Most tests build a Fixture, script the replies
 * for the paths they need, open the screen and wait for its state before checking widgets, state
 * and request counts. Replies to a path are scripted in the order they are to be given, so the
 * order of user actions in a test has to match the order of its script. Tests that search start a
 * ManualScheduler before typing and advance it to get past the search delay.
 */
#include "features/account/views/requests_desktop_screen.h"

#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "ui/panel/panel_buttons.h"
#include "features/account/views/panel_fields.h"
#include "ui/state_view.h"
#include "ui/list_screen_parts.h"
#include "manual_scheduler.h"
#include "recording_navigator.h"
#include "requests_fixtures.h"
#include "run_task.h"
#include "wait_for.h"
#include "settle.h"
#include "scripted_server.h"
#include "ui/cards/network_cover_image.h"
#include "cover_loads.h"
#include "ui/overlay_host.h"
#include "ui/width_fitted_scroll_area.h"
#include "overlay_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QBuffer>
#include <QImage>
#include <QtTest>
#include <boost/json.hpp>

using namespace std::chrono_literals;
using TestTasks::waitUntil;
using View = RequestsDesktopScreenState::View;

namespace {

using namespace RequestsFixtures;

// One test's server, API service, window and recording navigator. Members are destroyed in reverse
// order, so the window, and the screen it owns, goes before the service and the server they talk
// to; keep that order when adding a member.
struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    // Null until open() runs, and owned by the window from then on.
    RequestsDesktopScreen *screen = nullptr;
    RecordingNavigator nav;
    // An alias of the navigator's own counter, so nav has to be declared above it.
    int &signIns = nav.loginRequests;

    // Signed in as user 42 unless the caller passes another session. The service and navigator are
    // handed over as pointers into this fixture.
    RequestsDesktopScreenParams params(std::optional<Session> session = Session{42, QStringLiteral("tok"),
                                                                                std::nullopt})
    {
        RequestsDesktopScreenParams p;
        p.context.apiBase = server.baseUrl();
        p.context.api = &api;
        p.context.session = std::move(session);
        p.context.navigator = &nav;
        return p;
    }
    // Call it once for a fixture: the window takes one layout, and a second open() would try to
    // install another. Script the first list reply beforehand, since a signed-in screen asks for
    // its list without further action.
    void open(RequestsDesktopScreenParams p, QSize size = QSize(1200, 700))
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new RequestsDesktopScreen(std::move(p));
        layout->addWidget(screen);
        window.show();
    }
    // isVisible() is true only when all the parents are shown too, so this finds something only
    // after open(). Null means that no state view is on screen.
    StateView *visibleState() const
    {
        for (auto *v : screen->findChildren<StateView *>())
            if (v->isVisible())
                return v;
        return nullptr;
    }
    // Counts the account's list loads. The dialog's title search uses another path, /requests, and
    // is not counted here.
    int lists() const { return server.count(QStringLiteral("/getRequests")); }
    // Waits until exactly one overlay is open, so an earlier dialog has to be gone before the
    // call. It returns null on a timeout or when the top overlay holds something else, and callers
    // check that with QVERIFY, which cannot be used in a function that returns a value.
    CreateRequestDialog *openDialog()
    {
        screen->openCreateDialog();
        if (!waitUntil([&] { return OverlayView::openCount(OverlayHost::of(&window)) == 1; }))
            return nullptr;
        return qobject_cast<CreateRequestDialog *>(OverlayView::topContent(OverlayHost::of(&window)));
    }
    // Replaces the whole text in one step. setText() emits textChanged but not textEdited, so the
    // dialog sees one change and not one for each letter.
    void type(CreateRequestDialog *dialog, const QString &text)
    {
        dialog->findChild<PanelTextField *>(QStringLiteral("requestSearch"))
            ->findChild<QLineEdit *>(QStringLiteral("panelFieldLine"))
            ->setText(text);
    }
};

} // namespace

class TestRequestsDesktopScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTEST_MAIN creates the application, so the theme is applied here, before the first test
    // builds a widget.
    void initTestCase() { AppTheme::apply(*qApp); }

    // Each limit is tested from both sides: 979 gives one column and 980 two, 1499 still two and
    // 1500 three.
    void rules_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("979") << 979 << 1;
        QTest::newRow("980") << 980 << 2;
        QTest::newRow("1499") << 1499 << 2;
        QTest::newRow("1500") << 1500 << 3;
    }
    void rules()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(RequestsDesktopScreen::columnsFor(width), columns);
    }

    void labels()
    {
        QCOMPARE(requestCodeLabel(QStringLiteral(" TT0816692 ")), QStringLiteral("IMDB"));
        QCOMPARE(requestCodeLabel(QStringLiteral("tt1")), QStringLiteral("IMDB"));
        QCOMPARE(requestCodeLabel(QStringLiteral("816692")), QStringLiteral("شناسه"));
        QCOMPARE(requestStatusStyle(1).badge, QStringLiteral("انجام\u200Cشده"));
        QCOMPARE(requestStatusStyle(2).flow, QStringLiteral("امکان انتشار ندارد"));
        // Statuses other than 1 and 2 read as pending, checked here with 0, 3 and the negative -1.
        for (int pending : {0, 3, -1}) {
            QCOMPARE(requestStatusStyle(pending).badge, QStringLiteral("در انتظار بررسی"));
            QCOMPARE(requestStatusStyle(pending).flow, QStringLiteral("در صف بررسی"));
        }
        // The colour is chosen from the text of the line alone, so rewording a status message can
        // change its colour. An empty search result is coloured as an error.
        QCOMPARE(requestStatusLineColor(QStringLiteral("در حال ثبت درخواست...")),
                 QColor::fromRgba(AppTheme::Colors::statusWarning));
        QCOMPARE(requestStatusLineColor(QStringLiteral("ثبت درخواست ناموفق بود.")),
                 QColor::fromRgba(AppTheme::Colors::statusError));
        QCOMPARE(requestStatusLineColor(QStringLiteral("درخواست با موفقیت ثبت شد")),
                 QColor::fromRgba(AppTheme::Colors::statusSuccess));
        QCOMPARE(requestStatusLineColor(QStringLiteral("نتیجه\u200Cای پیدا نشد.")),
                 QColor::fromRgba(AppTheme::Colors::statusError));
    }

    // A session with user id 0 counts as signed out even though it carries a token.
    void signInWithoutSessionAndEmptyList()
    {
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/getRequests"),
                        {ScriptedServer::Reply::json(200, "{\"items\":[]}")});
        f.open(f.params(Session{0, QStringLiteral("tok"), std::nullopt}));
        QCOMPARE(f.screen->state().view(), View::signIn);
        // Signed out, asking for the dialog goes to the navigator's sign-in instead. Settling
        // first gives a stray list request or overlay time to appear before both are checked to be
        // absent.
        f.screen->openCreateDialog();
        QCOMPARE(f.signIns, 1);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.lists(), 0);
        QCOMPARE(OverlayView::openCount(OverlayHost::of(&f.window)), 0);

        // The same screen gets a real session, as after a sign-in, and has to leave the sign-in
        // view and load. The single scripted reply is still unused at this point.
        f.screen->setParams(f.params());
        WAIT_FOR(!f.screen->state().list().loading);
        QCOMPARE(f.screen->state().view(), View::content);
        auto *empty = f.visibleState();
        QVERIFY(empty);
        QCOMPARE(empty->message(), QStringLiteral("هنوز درخواستی برای این حساب ثبت نشده است."));
    }

    // Three replies: 16 rows, a refusal, then the 3 remaining rows, for 19 in the end.
    void pagingAndFailedFurtherPage()
    {
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/getRequests"),
                        {ScriptedServer::Reply::json(200, requestsPage(1, 16)), ScriptedServer::Reply::json(403, "{}"),
                         ScriptedServer::Reply::json(200, requestsPage(17, 3))});
        // A small window, so that 16 rows overflow it and there is something to scroll.
        f.open(f.params(), QSize(900, 600));
        WAIT_FOR(f.screen->state().items().size() == 16);
        QVERIFY(f.screen->state().list().hasMore);
        // Without scrolling, the second page must not be requested.
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.lists(), 1);
        QScrollBar *bar = f.screen->findChild<QScrollArea *>(QStringLiteral("requestsList"))->verticalScrollBar();
        // Makes sure the top of the list lies further from the end than the load distance;
        // otherwise the scrolling below would prove nothing.
        QVERIFY(bar->maximum() > RequestsDesktopScreen::kLoadMoreDistance);
        // Reaching the end asks for the next page, which is refused: the rows already loaded stay,
        // and the error view does not replace them.
        bar->setValue(bar->maximum());
        WAIT_FOR(f.lists() == 2 && !f.screen->state().list().loadingMore);
        QCOMPARE(f.screen->state().items().size(), 16);
        QCOMPARE(f.screen->state().view(), View::content);
        // A scroll bar emits valueChanged only when its value changes, so setting the maximum
        // again could go unnoticed. One step less is a real move, still near the end, and triggers
        // the retry.
        bar->setValue(bar->maximum() - 1);
        WAIT_FOR(f.screen->state().items().size() == 19);
        QVERIFY(TestTasks::settle());
        // Adding rows must not throw the reader back to the top.
        QVERIFY(bar->value() > 0);
        // This was the third list request, yet it names page 2.
        QCOMPARE(f.server.requestsTo(QStringLiteral("/getRequests")).last().queryValue(QStringLiteral("page")),
                 QStringLiteral("2"));
        QVERIFY(!f.screen->state().list().hasMore);
    }

    // When the first page fails there are no rows to keep, so the error view takes over, and its
    // button loads the list again.
    void failedFirstPageRetries()
    {
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/getRequests"),
                        {ScriptedServer::Reply::json(403, "{}"), ScriptedServer::Reply::json(200, requestsPage(1, 2))});
        f.open(f.params());
        WAIT_FOR(f.screen->state().view() == View::error);
        auto *state = f.visibleState();
        QVERIFY(state && state->actionButton());
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        WAIT_FOR(f.screen->state().items().size() == 2);
    }

    // The results area tells what the search came to: too short a text, or nothing found.
    void searchOutcomeShowsInTheArea()
    {
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/getRequests"),
                        {ScriptedServer::Reply::json(200, requestsPage(1, 1))});
        f.server.script(QStringLiteral("GET"), QStringLiteral("/requests"),
                        {ScriptedServer::Reply::json(200, searchAnswer({}))});
        f.open(f.params());
        WAIT_FOR(f.screen->state().items().size() == 1);
        CreateRequestDialog *dialog = f.openDialog();
        QVERIFY(dialog);
        // Created before typing, so the search delay waits for advance() instead of real time.
        ManualScheduler clock;
        auto *area = dialog->findChild<QLabel *>(QStringLiteral("requestAreaText"));

        // One letter once the spaces are trimmed. Even a full second on the clock sends no search,
        // and the area shows the two-letter minimum.
        f.type(dialog, QStringLiteral(" O "));
        clock.advance(1000ms);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count(QStringLiteral("/requests")), 0);
        QCOMPARE(area->text(), QStringLiteral("حداقل ۲ حرف بنویس تا نتایج جست\u200Cوجو بیاید."));

        f.type(dialog, QStringLiteral("none"));
        clock.advance(420ms);
        // searching() is also false when no search has begun, so the wait asks for a status as
        // well.
        WAIT_FOR(!dialog->state().searching() && dialog->state().status());
        QCOMPARE(f.server.requestsTo(QStringLiteral("/requests")).last().queryValue(QStringLiteral("str")),
                 QStringLiteral("none"));
        QCOMPARE(area->text(), QStringLiteral("نتیجه\u200Cای پیدا نشد."));
        QVERIFY(area->isVisibleTo(dialog));
    }

    void resultPosterOrFilm_data()
    {
        // A result shows its poster, or the film mark when it has none or the picture fails.
        QTest::addColumn<QString>("image"); // a path on the test server, or empty
        QTest::addColumn<bool>("film");
        QTest::newRow("no address") << QString() << true;
        QTest::newRow("a picture that fails") << QStringLiteral("/missing.png") << true;
        QTest::newRow("a picture") << QStringLiteral("/poster.png") << false;
    }
    void resultPosterOrFilm()
    {
        QFETCH(QString, image);
        QFETCH(bool, film);
        // Declared before the fixture so that it outlives it and is in place before any cover
        // starts loading.
        const CoverLoads loads;
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/getRequests"),
                        {ScriptedServer::Reply::json(200, requestsPage(1, 1))});
        // A real PNG is encoded in memory, because the poster row needs bytes that decode as a
        // picture.
        QImage picture(40, 60, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        f.server.script(QStringLiteral("GET"), QStringLiteral("/poster.png"),
                        {ScriptedServer::Reply::text(200, png, "image/png")});
        f.server.script(QStringLiteral("GET"), QStringLiteral("/missing.png"),
                        {ScriptedServer::Reply::text(404, "no")});
        // The rows hold only a path, since the server's base address is known only at run time.
        // With no path the address stays empty, which is the case of a result without a picture.
        const QString address = image.isEmpty() ? QString() : f.server.baseUrl() + image;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/requests"),
                        {ScriptedServer::Reply::json(
                            200,
                            QByteArray::fromStdString(boost::json::serialize(boost::json::object{
                                {"items",
                                 boost::json::array{boost::json::object{{"name", "Dune"},
                                                                        {"imdb_id", "tt1"},
                                                                        {"release", "2021"},
                                                                        {"image", address.toStdString()}}}}})))});
        f.open(f.params());
        WAIT_FOR(f.screen->state().items().size() == 1);
        CreateRequestDialog *dialog = f.openDialog();
        QVERIFY(dialog);
        ManualScheduler clock;
        f.type(dialog, QStringLiteral("Dune"));
        clock.advance(420ms);
        WAIT_FOR(dialog->state().results().size() == 1);
        QWidget *card = nullptr;
        // The state can hold the result before its card is built, so the lookup is repeated until
        // it finds one.
        WAIT_FOR((card = dialog->findChild<QWidget *>(QStringLiteral("requestResult"))));
        auto *cover = card->findChild<NetworkCoverImage *>();
        QVERIFY(cover);
        // The mark is judged only once the load has ended, in success or failure. With no address
        // there is no load to wait for.
        if (!image.isEmpty())
            WAIT_FOR(loads.settled(cover));
        auto *mark = card->findChild<QWidget *>(QStringLiteral("requestResultFilm"));
        QVERIFY(mark);
        // Visibility is taken relative to the card, so the answer does not depend on whether the
        // dialog itself is showing.
        QCOMPARE(mark->isVisibleTo(card), film);
    }

    void submitting()
    {
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/getRequests"),
                        {ScriptedServer::Reply::json(200, requestsPage(1, 1))});
        f.server.script(QStringLiteral("GET"), QStringLiteral("/requests"),
                        {ScriptedServer::Reply::json(200, searchAnswer({"Dune"}))});
        // One reply for each submit below: a refusal without a message, a refusal with one, then
        // acceptance.
        f.server.script(QStringLiteral("POST"), QStringLiteral("/sendRequest"),
                        {ScriptedServer::Reply::json(200, "{\"flag\":false}"),
                         ScriptedServer::Reply::json(200, "{\"flag\":false,\"message\":\"قبلا ثبت شده\"}"),
                         ScriptedServer::Reply::json(200, "{\"flag\":true}")});
        f.open(f.params());
        WAIT_FOR(f.screen->state().items().size() == 1);

        // Closing by the close mark, by cancel and by the backdrop sends nothing and reloads nothing.
        for (const QString &how : {QStringLiteral("requestDialogClose"), QStringLiteral("requestCancel"), QString()}) {
            CreateRequestDialog *dialog = f.openDialog();
            QVERIFY(dialog);
            // The empty name stands for the backdrop, which has no button to click, so the overlay
            // host dismisses its top entry.
            if (how.isEmpty())
                OverlayHost::of(&f.window)->dismissTop();
            else
                QTest::mouseClick(dialog->findChild<QAbstractButton *>(how), Qt::LeftButton);
            // The next openDialog() waits for exactly one overlay, so this one must be fully gone
            // first.
            WAIT_FOR(OverlayView::openCount(OverlayHost::of(&f.window)) == 0);
        }
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.lists(), 1);
        QCOMPARE(f.server.count(QStringLiteral("/sendRequest")), 0);

        CreateRequestDialog *dialog = f.openDialog();
        QVERIFY(dialog);
        auto *send = dialog->findChild<PanelActionButton *>(QStringLiteral("requestSend"));
        // Nothing is selected yet, so the click only produces the hint. Had it sent a request, it
        // would have used up the first scripted reply.
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(dialog->state().status(),
                 std::optional<QString>(QStringLiteral("اول یک عنوان را از نتایج انتخاب کن.")));
        ManualScheduler clock;
        f.type(dialog, QStringLiteral("Dune"));
        clock.advance(420ms);
        WAIT_FOR(dialog->state().results().size() == 1);
        dialog->state().select(dialog->state().results().first());

        // The button text and status are read straight after submit(), before events are
        // processed, so the reply cannot yet have replaced them.
        dialog->state().submit();
        QCOMPARE(send->text(), QStringLiteral("در حال ثبت..."));
        QCOMPARE(dialog->state().status(), std::optional<QString>(QStringLiteral("در حال ثبت درخواست...")));
        WAIT_FOR(!dialog->state().submitting());
        QCOMPARE(dialog->state().status(), std::optional<QString>(QStringLiteral("ثبت درخواست ناموفق بود.")));
        QCOMPARE(
            dialog->findChild<QLabel *>(QStringLiteral("requestStatusLine"))->palette().color(QPalette::WindowText),
            QColor::fromRgba(AppTheme::Colors::statusError));
        QCOMPARE(send->text(), QStringLiteral("ثبت درخواست"));
        // This refusal carries a message, which is shown in place of the general failure text. The
        // selection survives, so the next submit needs no new choice.
        dialog->state().submit();
        WAIT_FOR(!dialog->state().submitting());
        QCOMPARE(dialog->state().status(), std::optional<QString>(QStringLiteral("قبلا ثبت شده")));
        QVERIFY(dialog->state().selected());

        // Acceptance closes the dialog and reloads the list, taking its count from 1 to 2. The
        // dialog and send pointers are not used after this.
        dialog->state().submit();
        WAIT_FOR(OverlayView::openCount(OverlayHost::of(&f.window)) == 0);
        WAIT_FOR(f.lists() == 2);
        // Body and query are joined, so the check holds whichever of the two carries the chosen
        // title's id and name.
        const QByteArray body = f.server.requestsTo(QStringLiteral("/sendRequest")).last().body
            + f.server.requestsTo(QStringLiteral("/sendRequest")).last().rawQuery.toUtf8();
        QVERIFY2(body.contains("tt101") && body.contains("Dune"), body.constData());
    }
};

// Supplies main() and the application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRequestsDesktopScreen)
#include "tst_requests_desktop_screen.moc"
