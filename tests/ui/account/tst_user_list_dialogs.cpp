/*
 * Drives the add-title dialog and the create/edit list dialog inside a real window, with a
 * scripted HTTP server answering their requests. Each test opens one dialog through Fixture::open,
 * types or clicks in it, then compares the dialog's state(), the widgets found by object name and
 * the requests the server recorded. The dialog's result arrives in Fixture::answer, which
 * closedWith waits for. Searches wait out a delay that the tests move by hand with a
 * ManualScheduler, so the order there is: type, advance the clock, wait for the answer.
 */
#include "features/account/views/user_list_dialogs.h"

#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "ui/panel/panel_buttons.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/panel_screen.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ui/overlay_host.h"
#include "settle.h"
#include "user_lists_fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace std::chrono_literals;
using TestTasks::waitUntil;

namespace {

using namespace UserListsFixtures;

// Members are destroyed in reverse order, so the window goes before the api and the server that
// the dialogs were pointed at. Keep those two above the window.
struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    ResultCompletion answer;
    Session session{42, QStringLiteral("tok"), std::nullopt};

    template<typename Dialog>
    Dialog *open(Dialog *dialog)
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1200, 860);
        window.show();
        // The completion is kept in the fixture because open() hands back the dialog itself;
        // closedWith reads the result from here later.
        answer = OverlayHost::of(&window)->open(dialog, panelDialogOptions(dialog, 960));
        return dialog;
    }
    bool closedWith(const QVariant &value)
    {
        // The value is read after isDone() has come true; a dialog that stays open makes this
        // false once the wait gives up, so the caller's QVERIFY fails.
        return waitUntil([&] { return answer.isDone(); }) && answer.value() == value;
    }
};

// The dialogs' fields, found by their names.
PanelTextField *searchField(QWidget *dialog)
{
    // The lookup goes by object name and gives null when nothing matches. Callers use the result
    // at once, so a renamed field has to be renamed here too.
    return dialog->findChild<PanelTextField *>(QStringLiteral("listSearchField"));
}
PanelTextField *titleField(QWidget *dialog)
{
    return dialog->findChild<PanelTextField *>(QStringLiteral("listTitleField"));
}

} // namespace

class TestUserListDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Applied once before the tests, since several of them compare label colours with
    // AppTheme::Colors.
    void initTestCase() { AppTheme::apply(*qApp); }

    // The add dialog opens with its search field focused: what is typed goes into it.
    void addDialogOpensReadyToType()
    {
        Fixture f;
        auto *dialog = f.open(new AddListItemDialog(f.server.baseUrl(), &f.api, f.session, kSeriesList, {}));
        // Qt gives keyboard focus to widgets of the active window, so hasFocus() below can't come
        // true before this.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QLineEdit *search = searchField(dialog)->findChild<QLineEdit *>(QStringLiteral("panelFieldLine"));
        WAIT_FOR(search->hasFocus());
        // The keys go to whatever widget has the focus, not to the search line directly; the text
        // turning up in the search line then proves where the focus was.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Du"));
        QCOMPARE(search->text(), QStringLiteral("Du"));
    }

    // One search per burst 360 ms after its last change, a short or blank text sends nothing and
    // clears at once, an answer for an older text is dropped.
    void addDialogSearch()
    {
        Fixture f;
        // Each result title starts with the searched text, so a title tells which request it
        // answers: "Dun" gives "Dun1", "Dun2" and "Dun3". The text "zz" stands for a search
        // without results.
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/query"), [](const ScriptedServer::Request &r) {
            const QString str = r.queryValue(QStringLiteral("str"));
            ScriptedServer::Reply reply =
                ScriptedServer::Reply::json(200, str == u"zz" ? "[]" : titles({1, 2, 3}, str));
            // Holds the answer back long enough for the test to change the text while this search
            // is still under way.
            if (str == u"slow")
                reply.delayBeforeHead = 250ms;
            return reply;
        });
        // The last argument holds the ids already in the list; 2 matches the second of the three
        // titles the server returns.
        auto *dialog = f.open(new AddListItemDialog(f.server.baseUrl(), &f.api, f.session, kSeriesList, {2}));
        auto *area = dialog->findChild<QLabel *>(QStringLiteral("listSearchAreaText"));
        QCOMPARE(area->text(), QStringLiteral("حداقل ۲ حرف بنویس تا نتایج جست\u200Cوجو نمایش داده شود."));
        ManualScheduler clock;
        // setText replaces the whole text in one change, so each call counts as one edit for the
        // delay.
        auto type = [&](const QString &t) {
            searchField(dialog)->findChild<QLineEdit *>(QStringLiteral("panelFieldLine"))->setText(t);
        };
        auto searches = [&] { return f.server.count(QStringLiteral("/query")); };

        type(QStringLiteral("D"));
        // Four spaces are long enough by length but blank, so this covers the blank case apart
        // from the one-letter case above.
        type(QStringLiteral("    "));
        clock.advance(1000ms);
        // Gives a request sent by mistake the time to reach the server before the count is read.
        QVERIFY(TestTasks::settle());
        QCOMPARE(searches(), 0);
        type(QStringLiteral("Du"));
        clock.advance(300ms);
        // Typed 300 ms after "Du", this starts the delay again. At 359 ms more, 659 ms have passed
        // since "Du" and still nothing is sent; the next 1 ms completes 360 ms since "Dun".
        type(QStringLiteral("Dun"));
        clock.advance(359ms);
        QVERIFY(TestTasks::settle());
        QCOMPARE(searches(), 0);
        clock.advance(1ms);
        WAIT_FOR(dialog->state().results().size() == 3);
        QCOMPARE(searches(), 1);
        const auto sent = f.server.requestsTo(QStringLiteral("/query")).first();
        QCOMPARE(sent.queryValue(QStringLiteral("str")), QStringLiteral("Dun"));
        QCOMPARE(sent.queryValue(QStringLiteral("post_type")), QStringLiteral("series"));

        // The title already in the list: a check mark, and neither its card nor addItem sends.
        const auto cards = dialog->findChildren<QAbstractButton *>(QStringLiteral("listSearchResult"));
        QCOMPARE(cards.size(), 3);
        QCOMPARE(dialog->findChildren<QWidget *>(QStringLiteral("listSearchInList")).size(), 1);
        QTest::mouseClick(cards[1], Qt::LeftButton, {}, QPoint(cards[1]->width() / 2, 8));
        // Calls the state directly as well, so the refusal is shown to sit in addItem and not just
        // in the card. The message is there on return, without a wait.
        dialog->state().addItem(dialog->state().results()[1]);
        QCOMPARE(dialog->state().message(),
                 std::optional<QString>(QStringLiteral("این عنوان از قبل داخل لیست وجود دارد.")));
        QCOMPARE(f.server.count(QStringLiteral("/lists/addItem")) + f.server.count(QStringLiteral("/addListItem")), 0);

        type(QStringLiteral("slow"));
        clock.advance(360ms);
        // The request has to be under way before the text changes, otherwise the delay would
        // merely start again and no late answer would exist to drop.
        WAIT_FOR(dialog->state().searching());
        type(QStringLiteral("sl"));
        QVERIFY(TestTasks::settle());
        // A new text of two letters or more leaves the old results standing until its own answer
        // comes; the late answer would have shown "slow1" here.
        QCOMPARE(dialog->state().results().first().title, QStringLiteral("Dun1"));
        clock.advance(360ms);
        WAIT_FOR(!dialog->state().searching() && dialog->state().results().first().title == u"sl1");

        type(QStringLiteral("zz"));
        clock.advance(360ms);
        WAIT_FOR(!dialog->state().searching() && dialog->state().results().isEmpty());
        QCOMPARE(area->text(), QStringLiteral("نتیجه\u200Cای پیدا نشد."));
        // Fills the results again, so that the clearing below has something to clear.
        type(QStringLiteral("Dune"));
        clock.advance(360ms);
        WAIT_FOR(dialog->state().results().size() == 3);
        // No clock step and no wait follow: emptying the text has to clear the results within this
        // call.
        type(QString());
        QVERIFY(dialog->state().results().isEmpty());
        QVERIFY(!dialog->state().message());
    }

    void addDialogAdding()
    {
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/query"),
                        {ScriptedServer::Reply::json(200, titles({5, 6}, "t"))});
        // The replies are used in order, one for each addItem call below: a refusal without a
        // message, an HTTP error, then success.
        f.server.script(QStringLiteral("POST"), QStringLiteral("/addListItem"),
                        {ScriptedServer::Reply::json(200, "{\"status\":false}"), ScriptedServer::Reply::json(403, "{}"),
                         ScriptedServer::Reply::json(200, "{\"status\":true,\"message\":\"اضافه شد\"}")});
        auto *dialog = f.open(new AddListItemDialog(f.server.baseUrl(), &f.api, f.session, kSeriesList, {}));
        ManualScheduler clock;
        searchField(dialog)->setText(QStringLiteral("ti"));
        clock.advance(360ms);
        WAIT_FOR(dialog->state().results().size() == 2);

        dialog->state().addItem(dialog->state().results().first());
        // The first title has id 5. It is marked as being added before addItem returns, and the
        // mark goes once the answer is in.
        QCOMPARE(dialog->state().addingPostId(), std::optional<qint64>(5));
        WAIT_FOR(!dialog->state().addingPostId());
        // The refusal carried no message, so the dialog shows its own text.
        QCOMPARE(dialog->state().message(), std::optional<QString>(QStringLiteral("افزودن آیتم ناموفق بود.")));
        auto *line = dialog->findChild<QLabel *>(QStringLiteral("listSearchMessage"));
        QVERIFY(!line->isHidden());
        QCOMPARE(line->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::Colors::statusError));
        // A failed add keeps the results, which is what lets the next call try the same title
        // again.
        QCOMPARE(dialog->state().results().size(), 2);

        dialog->state().addItem(dialog->state().results().first());
        WAIT_FOR(!dialog->state().addingPostId());
        QCOMPARE(
            dialog->state().message(),
            std::optional<QString>(QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.")));

        dialog->state().addItem(dialog->state().results().last());
        QVERIFY(f.closedWith(true));
        // 6 is the id of the last title and 7 the id of kSeriesList, so the body has to name both
        // the title and the list.
        const QByteArray body = f.server.requestsTo(QStringLiteral("/addListItem")).last().body;
        QVERIFY2(body.contains("6") && body.contains("7"), body.constData());
    }

    void editDialog()
    {
        Fixture f;
        // Two replies for the two submits that get past the form's own check; the short title
        // below must not use one up.
        f.server.script(QStringLiteral("POST"), QStringLiteral("/editList"),
                        {ScriptedServer::Reply::json(200, "{\"status\":false,\"message\":\"ویرایش ناموفق بود\"}"),
                         ScriptedServer::Reply::json(200, "{\"status\":true}")});
        auto *dialog = f.open(new EditUserListDialog(f.server.baseUrl(), &f.api, f.session, kSeriesList));
        auto *statusLine = dialog->findChild<QLabel *>(QStringLiteral("listStatusLine"));
        QVERIFY(statusLine);
        QCOMPARE(titleField(dialog)->text(), kSeriesList.title);
        QCOMPARE(dialog->findChild<PanelTextField *>(QStringLiteral("listDescriptionField"))->text(),
                 kSeriesList.description);
        QCOMPARE(dialog->state().type(), UserManagedListType::series);
        auto *save = dialog->findChild<PanelActionButton *>(QStringLiteral("listDialogSave"));
        QCOMPARE(save->text(), QStringLiteral("ذخیره تغییرات"));

        const QString title = titleField(dialog)->text();
        // Six characters with the spaces but one without them, so the minimum of two has to be
        // counted on the trimmed text.
        titleField(dialog)->setText(QStringLiteral("   x  "));
        dialog->state().submit();
        QCOMPARE(dialog->state().status(),
                 std::optional<QString>(QStringLiteral("عنوان لیست باید حداقل ۲ کاراکتر باشد.")));
        QCOMPARE(statusLine->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::Colors::statusError));
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.requests().size(), 0);

        // The unchanged form still sends the edit.
        titleField(dialog)->setText(title);
        dialog->state().submit();
        // Saving starts within submit(), so the button text and the warning colour can be compared
        // without a wait.
        QVERIFY(dialog->state().saving());
        QCOMPARE(save->text(), QStringLiteral("در حال ذخیره..."));
        QCOMPARE(statusLine->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::Colors::statusWarning));
        WAIT_FOR(!dialog->state().saving());
        // This refusal does carry a message, and the dialog shows the server's words.
        QCOMPARE(dialog->state().status(), std::optional<QString>(QStringLiteral("ویرایش ناموفق بود")));
        QCOMPARE(statusLine->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::Colors::statusError));
        const QByteArray body = f.server.requestsTo(QStringLiteral("/editList")).first().body;
        QVERIFY2(body.contains("\"series\"") && body.contains("\"listID\":7"), body.constData());

        // Changing the type after the refusal shows that the form can still be edited and that the
        // second request is built from the new value.
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("listTypeMovies")), Qt::LeftButton);
        QCOMPARE(dialog->state().type(), UserManagedListType::movies);
        dialog->state().submit();
        QVERIFY(f.closedWith(true));
        QVERIFY(f.server.requestsTo(QStringLiteral("/editList")).last().body.contains("\"movies\""));
    }

    void cardGrowsForItsStatusLine()
    {
        // The refusal's line takes room of its own: the fields keep their heights and the type
        // chips stay where they were under the pointer.
        Fixture f;
        auto *dialog = f.open(new EditUserListDialog(f.server.baseUrl(), &f.api, f.session, std::nullopt));
        WAIT_FOR(dialog->isVisible());
        // Lets pending layout work finish first, as the sizes and the position taken below are the
        // baseline for the later checks.
        QCoreApplication::processEvents();
        auto *chips = dialog->findChild<QWidget *>(QStringLiteral("listTypeMovies"));
        auto *description = dialog->findChild<PanelTextField *>(QStringLiteral("listDescriptionField"));
        auto *statusLine = dialog->findChild<QLabel *>(QStringLiteral("listStatusLine"));
        QVERIFY(description && statusLine);
        const int fieldHeight = description->height();
        const int cardHeight = dialog->height();
        // Taken in screen coordinates, because the card itself moves when it grows and a position
        // inside it would hide that.
        const QPoint chipOnScreen = chips->mapToGlobal(QPoint(0, 0));
        QVERIFY(!statusLine->isVisible());

        // One letter is refused by the form itself, so the status line appears without a server
        // reply.
        titleField(dialog)->setText(QStringLiteral("x"));
        dialog->state().submit();
        WAIT_FOR(statusLine->isVisible() && dialog->height() > cardHeight);
        // The card's new size is laid out in a later turn of the event loop than the line appears.
        WAIT_FOR2(description->height() == fieldHeight, qPrintable(QString::number(description->height())));
        QVERIFY(dialog->height() >= cardHeight + statusLine->height());
        // The card stays centred, so it grows by half a line at each end.
        QVERIFY(qAbs(chips->mapToGlobal(QPoint(0, 0)).y() - chipOnScreen.y()) <= statusLine->height());
    }

    void createDialogClosesWithFalse()
    {
        Fixture f;
        auto *dialog = f.open(new EditUserListDialog(f.server.baseUrl(), &f.api, f.session, std::nullopt));
        // Without a list to edit the form starts empty, on the movies type, and its button offers
        // to create.
        QVERIFY(titleField(dialog)->text().isEmpty());
        QCOMPARE(dialog->state().type(), UserManagedListType::movies);
        QCOMPARE(dialog->findChild<PanelActionButton *>(QStringLiteral("listDialogSave"))->text(),
                 QStringLiteral("ساخت لیست"));
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("listDialogCancel")), Qt::LeftButton);
        // Cancelling completes the dialog with false, where a successful save completes it with
        // true; the opener can tell the two apart.
        QVERIFY(f.closedWith(false));
        QCOMPARE(f.server.requests().size(), 0);
    }
};

QTEST_MAIN(TestUserListDialogs)
#include "tst_user_list_dialogs.moc"
