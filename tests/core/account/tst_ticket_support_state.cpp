// The support section's state and the new-ticket dialog's, against the scripted server: paging of
// the list and the thread, the selection and the tickets asked for from outside, the reply and its
// notices, start overs, and the dialog's rules and sending.
#include "core/services/desktop_api_service.h"
#include "features/account/rules/ticket_drafts.h"
#include "features/account/create_ticket_dialog_state.h"
#include "features/account/ticket_support_desktop_screen_state.h"
#include "reply_hold.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"
#include "ticket_fixtures.h"

#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <boost/json.hpp>
#include <memory>

using Reply = ScriptedServer::Reply;
using namespace std::chrono_literals;

namespace {

using namespace TicketFixtures;

// A state against the scripted server, with no view: it counts as always shown.
struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    TicketDrafts drafts;
    std::unique_ptr<TicketSupportDesktopScreenState> state;
    int logins = 0;

    TicketSupportStateParams params(std::optional<Session> session = kUser)
    {
        return {server.baseUrl(), &api, std::move(session), std::nullopt, 0, &drafts};
    }
    void open(TicketSupportStateParams p)
    {
        state = std::make_unique<TicketSupportDesktopScreenState>(std::move(p));
        QObject::connect(state.get(), &TicketSupportDesktopScreenState::loginRequired, [this] { ++logins; });
        state->start();
    }
    bool settled() const { return !state->isLoading(); }
    int countWithQuery(const QString &path, const QString &key, const QString &value) const
    {
        return TicketFixtures::countWithQuery(server, path, key, value);
    }
};

} // namespace

class TestTicketSupportState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutSessionAsksForSignIn_data() { addSignedOutRows(); }
    void withoutSessionAsksForSignIn()
    {
        QFETCH(std::optional<Session>, session);
        Fixture f;
        scriptDefault(f.server);
        f.open(f.params(session));
        QVERIFY(!f.state->hasSession());
        TestTasks::run(f.state->submitReply());
        QCOMPARE(f.logins, 1);
        QVERIFY(TestTasks::settle());
        QVERIFY(f.state->tickets().isEmpty());
        QCOMPARE(f.state->selected(), std::nullopt);
        QCOMPARE(f.server.requests().size(), 0);
    }

    // A created ticket is selected once the list that holds it is in, and its thread loads; a
    // list that brings no new ticket keeps the selection.
    void createdTicketIsSelected()
    {
        Fixture f;
        auto created = std::make_shared<std::atomic<bool>>(false);
        f.server.handle("GET", "/tickets", [created](const ScriptedServer::Request &) {
            boost::json::array list = tickets(1, 3);
            if (*created)
                list.insert(list.begin(), ticket(40, 1));
            return Reply::json(200, toBytes(boost::json::object{{"data", list}}));
        });
        f.server.handle("GET", "/getTicket", [](const ScriptedServer::Request &r) {
            const qint64 id = r.queryValue(QStringLiteral("ticketID")).toLongLong();
            return Reply::json(200, toBytes(boost::json::object{{"data", messages(id * 100, id * 100, 1)}}));
        });
        f.open(f.params());
        WAIT_FOR(f.state->tickets().size() == 3 && f.state->thread().size() == 1 && f.settled());
        f.state->selectTicket(f.state->tickets()[2]);
        WAIT_FOR(f.settled() && f.state->thread().value(0).messageId == 300);
        // Nothing new in the list: the selection stays.
        TestTasks::run(f.state->ticketCreated());
        QCOMPARE(f.state->selectedTicketId(), std::optional<qint64>(3));
        *created = true;
        TestTasks::run(f.state->ticketCreated());
        QCOMPARE(f.state->tickets().size(), 4);
        QCOMPARE(f.state->selectedTicketId(), std::optional<qint64>(40));
        WAIT_FOR(f.settled() && f.state->thread().value(0).messageId == 4000);
        QCOMPARE(f.countWithQuery("/getTicket", "ticketID", "40"), 1);
        // A later reload keeps it.
        f.state->retryTickets();
        WAIT_FOR(f.server.count("/tickets") == 4 && f.settled());
        QCOMPARE(f.state->selectedTicketId(), std::optional<qint64>(40));
    }

    void pagesOnScrollAndSelectsTheFirst()
    {
        Fixture f;
        scriptDefault(f.server);
        f.open(f.params());
        WAIT_FOR(f.state->tickets().size() == 18 && f.state->thread().size() == 2 && f.settled());
        QCOMPARE(f.state->selectedTicketId(), std::optional<qint64>(1));
        QCOMPARE(f.server.requestsTo("/tickets").value(0).queryValue("per_page"), QStringLiteral("18"));
        // The thread comes sorted by id.
        QCOMPARE(f.state->thread()[0].messageId, 101);

        // 500 px from the end is not near enough; closer asks for the next page once.
        f.state->ticketListScrolled(500);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/tickets"), 1);
        f.state->ticketListScrolled(450);
        f.state->ticketListScrolled(0);
        WAIT_FOR(f.state->tickets().size() == 23 && f.settled());
        QCOMPARE(f.countWithQuery("/tickets", "page", "2"), 1);
        QCOMPARE(f.state->tickets()[18].ticketId, 19);
        QCOMPARE(f.state->selectedTicketId(), std::optional<qint64>(1));
        // A page of fewer than 18 ends the paging.
        f.state->ticketListScrolled(0);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/tickets"), 2);
    }

    void threadPagesMergeSortedById()
    {
        Fixture f;
        f.server.script("GET", "/tickets", {Reply::json(200, toBytes(tickets(1, 2)))});
        f.server.handle("GET", "/getTicket", [](const ScriptedServer::Request &r) {
            const int page = r.queryValue(QStringLiteral("page")).toInt();
            return Reply::json(200, toBytes(page == 1 ? messages(200, 239, 1) : messages(10, 12, 1001)));
        });
        f.open(f.params());
        WAIT_FOR(f.state->thread().size() == 40 && f.settled());
        f.state->threadScrolled(420);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/getTicket"), 1);
        f.state->threadScrolled(300);
        WAIT_FOR(f.state->thread().size() == 43 && f.settled());
        QCOMPARE(f.state->thread()[0].messageId, 10);
        QCOMPARE(f.state->thread()[3].messageId, 200);
        QCOMPARE(f.state->threadList().page, 2);
        QCOMPARE(f.countWithQuery("/getTicket", "page", "2"), 1);
    }

    void replyRules()
    {
        Fixture f;
        scriptDefault(f.server);
        f.server.script("POST", "/ResponseTicket", {Reply::json(200, R"({"flag":false})")});
        f.open(f.params());
        WAIT_FOR(f.state->thread().size() == 2 && f.settled());

        // One visible character is refused here and nothing is sent.
        f.state->setReplyText(QStringLiteral("  x  "));
        TestTasks::run(f.state->submitReply());
        QCOMPARE(f.state->threadNotice(),
                 std::optional<QString>(QStringLiteral("پاسخ تیکت را کمی کامل\u200Cتر بنویس.")));
        QCOMPARE(f.server.count("/ResponseTicket"), 0);

        // A refusal without a message keeps the text.
        f.state->setReplyText(QStringLiteral(" ok "));
        TestTasks::run(f.state->submitReply());
        QCOMPARE(f.state->threadNotice(), std::optional<QString>(QStringLiteral("ارسال پاسخ ناموفق بود.")));
        QCOMPARE(f.state->replyText(), QStringLiteral(" ok "));
        QVERIFY(!f.state->isSendingReply());
        QVERIFY(boost::json::parse(f.server.requestsTo("/ResponseTicket")[0].body.toStdString()).at("message") == "ok");

        // Accepted: the thread reloads, then the list; the server's message is the notice, the box
        // and its draft are emptied, and the view is told the reply is in the thread shown.
        f.server.reset();
        scriptDefault(f.server);
        f.server.script("POST", "/ResponseTicket", {Reply::json(200, R"({"flag":true,"message":"پاسخ ثبت شد"})")});
        QSignalSpy sent(f.state.get(), &TicketSupportDesktopScreenState::replySent);
        QSignalSpy resets(f.state.get(), &TicketSupportDesktopScreenState::replyTextReset);
        TestTasks::run(f.state->submitReply());
        QStringList order;
        for (const auto &r : f.server.requests())
            order << r.path;
        QCOMPARE(order, (QStringList{"/ResponseTicket", "/getTicket", "/tickets"}));
        QCOMPARE(f.state->replyText(), QString());
        QCOMPARE(resets.size(), 1);
        QCOMPARE(f.drafts.draft(TicketDrafts::keyOf(f.server.baseUrl(), 1001)).reply, QString());
        QCOMPARE(f.state->threadNotice(), std::optional<QString>(QStringLiteral("پاسخ ثبت شد")));
        QVERIFY(!f.state->isSendingReply());
        QVERIFY(!f.state->refreshingAfterReply());
        QCOMPARE(f.state->selectedTicketId(), std::optional<qint64>(1));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0][0].toBool(), true);
    }

    // While an accepted reply's loads run, the state says what is shown is to stay; a ticket picked
    // meanwhile ends that at once, and the reply is then not in the thread shown.
    void aPickDuringTheReloadsEndsTheHold()
    {
        Fixture f;
        scriptDefault(f.server);
        auto hold = std::make_shared<ReplyHold>();
        auto lists = std::make_shared<std::atomic<int>>(0);
        f.server.handle("GET", "/tickets", [hold, lists](const ScriptedServer::Request &r) {
            const Reply page = Reply::json(200, toBytes(boost::json::object{{"data", tickets(1, 5)}}));
            return ++*lists == 2 ? ReplyHold::answer(hold, page)(r) : page;
        });
        f.server.script("POST", "/ResponseTicket", {Reply::json(200, R"({"flag":true})")});
        f.open(f.params());
        WAIT_FOR(f.state->thread().size() == 2 && f.settled());
        // The ticket as the list shows it: the reloads empty the state's list at once, while the
        // view keeps its rows until they are in, and those rows are what the user picks from.
        const SupportTicketSummary third = f.state->tickets().at(2);
        QSignalSpy sent(f.state.get(), &TicketSupportDesktopScreenState::replySent);
        f.state->setReplyText(QStringLiteral("پاسخ کامل"));
        Detached::run(f.state.get(), f.state->submitReply());
        WAIT_FOR(hold->arrived() == 1);
        QVERIFY(f.state->refreshingAfterReply());
        QVERIFY(f.state->isSendingReply());
        f.state->selectTicket(third);
        QVERIFY(!f.state->refreshingAfterReply());
        WAIT_FOR(!f.state->threadList().loading && f.state->thread().size() == 2);
        QCOMPARE(f.state->thread()[0].messageId, 301);
        hold->open();
        WAIT_FOR(!f.state->isSendingReply() && f.settled());
        QCOMPARE(f.state->threadNotice(), std::optional<QString>(QStringLiteral("پاسخ شما ثبت شد.")));
        QCOMPARE(f.state->selectedTicketId(), std::optional<qint64>(3));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0][0].toBool(), false);
    }

    void outsideRequests()
    {
        Fixture f;
        scriptDefault(f.server);
        f.open(f.params());
        WAIT_FOR(f.state->thread().size() == 2 && f.settled());

        // A loaded ticket is selected at once, without reloading the list.
        TicketSupportStateParams p = f.params();
        p.externalTicketId = 5;
        p.ticketRequestSerial = 1;
        f.state->setParams(p);
        WAIT_FOR(f.state->selectedTicketId() == 5 && f.settled());
        QCOMPARE(f.server.count("/tickets"), 1);
        QCOMPARE(f.state->pendingTicketId(), std::nullopt);

        // The user picks another; the same request again still acts, because the serial changed.
        f.state->selectTicket(f.state->tickets()[2]);
        WAIT_FOR(f.settled());
        p.ticketRequestSerial = 2;
        f.state->setParams(p);
        WAIT_FOR(f.state->selectedTicketId() == 5 && f.settled());

        // A ticket on no loaded page: page 1 again, the first selected, the request kept pending.
        p.externalTicketId = 21;
        p.ticketRequestSerial = 3;
        f.state->setParams(p);
        WAIT_FOR(f.server.count("/tickets") == 2 && f.settled());
        QCOMPARE(f.state->selectedTicketId(), std::optional<qint64>(1));
        QCOMPARE(f.state->pendingTicketId(), std::optional<qint64>(21));
        // A ticket the user clicks meanwhile stays only until the next page, which brings the
        // requested one and selects it.
        f.state->selectTicket(f.state->tickets()[3]);
        WAIT_FOR(f.settled());
        QCOMPARE(f.state->selectedTicketId(), std::optional<qint64>(4));
        f.state->ticketListScrolled(0);
        WAIT_FOR(f.state->selectedTicketId() == 21 && f.settled());
        QCOMPARE(f.state->pendingTicketId(), std::nullopt);
        QCOMPARE(f.state->thread().value(0).messageId, 2101);
    }

    void emptyPageWithMessageKeepsTheMessage_data() { addEmptyPageRows(); }
    void emptyPageWithMessageKeepsTheMessage()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Fixture f;
        f.server.script("GET", "/tickets", {Reply::json(200, body), Reply::json(200, toBytes(tickets(1, 1)))});
        f.server.script("GET", "/getTicket", {Reply::json(200, "[]")});
        f.open(f.params());
        WAIT_FOR(f.server.count("/tickets") == 1 && f.settled());
        QVERIFY(f.state->tickets().isEmpty());
        QCOMPARE(f.state->selected(), std::nullopt);
        QCOMPARE(f.state->ticketList().errorShown(), !message.isEmpty());
        if (message.isEmpty())
            return;
        QCOMPARE(*f.state->ticketList().error, message);
        f.state->retryTickets();
        WAIT_FOR(f.state->tickets().size() == 1 && f.settled());
        QVERIFY(!f.state->ticketList().errorShown());
    }

    void pagesOfAnEarlierUserNeverArrive()
    {
        Fixture f;
        f.server.handle("GET", "/tickets", [](const ScriptedServer::Request &r) {
            Reply reply =
                Reply::json(200, toBytes(r.header("x-qz-user-id") == "1001" ? tickets(1, 3) : tickets(50, 51)));
            if (r.header("x-qz-user-id") == "1001")
                reply.delayBeforeHead = 400ms;
            return reply;
        });
        f.server.script("GET", "/getTicket", {Reply::json(200, "[]")});
        f.open(f.params());
        WAIT_FOR(f.server.count("/tickets") == 1);
        QSignalSpy resets(f.state.get(), &TicketSupportDesktopScreenState::sessionReset);
        f.state->setParams(f.params(Session{2002, QStringLiteral("tok-b"), std::nullopt}));
        QCOMPARE(resets.size(), 1);
        WAIT_FOR(f.state->tickets().size() == 2);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.state->tickets().size(), 2);
        QCOMPARE(f.state->tickets()[0].ticketId, 50);
        // A new expiry text alone changes nothing.
        Session later{2002, QStringLiteral("tok-b"), QStringLiteral("2030-01-01")};
        f.state->setParams(f.params(later));
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/tickets"), 2);
        QCOMPARE(resets.size(), 1);
    }

    // A start over (here for a ticket on no loaded page) forgets the pages asked for before it: a
    // page that comes late belongs to a list that is no longer shown. Meanwhile a new ticket came
    // on top, so the late page would leave one out and start the next page at the wrong place.
    void aStartOverDropsThePagesAskedBefore()
    {
        Fixture f;
        auto hold = std::make_shared<ReplyHold>();
        auto pageOnes = std::make_shared<std::atomic<int>>(0);
        auto pageTwos = std::make_shared<std::atomic<int>>(0);
        f.server.handle("GET", "/tickets", [hold, pageOnes, pageTwos](const ScriptedServer::Request &r) {
            const bool first = r.queryValue(QStringLiteral("page")).toInt() == 1;
            if (first && ++*pageOnes == 1)
                return Reply::json(200, toBytes(boost::json::object{{"data", tickets(1, 18)}}));
            if (first) {
                boost::json::array page = tickets(1, 17);
                page.insert(page.begin(), ticket(100));
                return Reply::json(200, toBytes(boost::json::object{{"data", page}}));
            }
            if (++*pageTwos == 1)
                return ReplyHold::answer(hold,
                                         Reply::json(200, toBytes(boost::json::object{{"data", tickets(19, 23)}})))(r);
            return Reply::json(200, toBytes(boost::json::object{{"data", tickets(18, 23)}}));
        });
        f.server.script("GET", "/getTicket", {Reply::json(200, "[]")});
        f.open(f.params());
        WAIT_FOR(f.state->tickets().size() == 18 && f.settled());
        f.state->ticketListScrolled(0);
        WAIT_FOR(hold->arrived() == 1);

        TicketSupportStateParams p = f.params();
        p.externalTicketId = 99;
        p.ticketRequestSerial = 1;
        f.state->setParams(p);
        WAIT_FOR(f.server.count("/tickets") == 3 && !f.state->tickets().isEmpty());
        hold->open();
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.state->tickets().size(), 18);
        QCOMPARE(f.state->tickets().first().ticketId, 100);
        QVERIFY(f.settled());

        // The next page is page 2 of the new list, with the ticket the late page would have left out.
        f.state->ticketListScrolled(0);
        WAIT_FOR(f.state->tickets().size() == 24 && f.settled());
        QCOMPARE(f.state->tickets()[18].ticketId, 18);
        QCOMPARE(f.countWithQuery("/tickets", "page", "2"), 2);
    }

    // A new token for the same user: the thread on its way under the old one is dropped, and the
    // thread of the ticket still selected is asked again under the new one, not left loading.
    void aNewSessionAsksTheThreadAgain()
    {
        Fixture f;
        auto hold = std::make_shared<ReplyHold>();
        scriptDefault(f.server);
        const ScriptedServer::Handler messagesOf = [](const ScriptedServer::Request &r) {
            const qint64 id = r.queryValue(QStringLiteral("ticketID")).toLongLong();
            return Reply::json(200, toBytes(boost::json::object{{"data", messages(id * 100 + 1, id * 100 + 2, 1001)}}));
        };
        f.server.handle("GET", "/getTicket", [hold, messagesOf](const ScriptedServer::Request &r) {
            if (r.header("x-qz-session") == "tok-a")
                return ReplyHold::answer(hold, Reply::json(200, "[]"))(r);
            return messagesOf(r);
        });
        f.open(f.params());
        WAIT_FOR(hold->arrived() == 1);
        f.state->setParams(f.params(Session{1001, QStringLiteral("tok-b"), std::nullopt}));
        hold->open();
        WAIT_FOR(f.state->thread().size() == 2 && f.settled());
        QCOMPARE(f.state->selectedTicketId(), std::optional<qint64>(1));
        QCOMPARE(f.server.count("/getTicket"), 2);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.state->thread().size(), 2);
    }

    // The reply box is kept per user: typing keeps the draft, another user's session shows that
    // user's (none here), and the first user's comes back with their session.
    void replyDraftsFollowTheUser()
    {
        Fixture f;
        scriptDefault(f.server);
        f.open(f.params());
        WAIT_FOR(f.state->thread().size() == 2 && f.settled());
        f.state->setReplyText(QStringLiteral("نیمه کاره"));
        QCOMPARE(f.drafts.draft(TicketDrafts::keyOf(f.server.baseUrl(), 1001)).reply, QStringLiteral("نیمه کاره"));
        QSignalSpy resets(f.state.get(), &TicketSupportDesktopScreenState::replyTextReset);
        f.state->setParams(f.params(Session{2002, QStringLiteral("tok-b"), std::nullopt}));
        QCOMPARE(f.state->replyText(), QString());
        f.state->setParams(f.params());
        QCOMPARE(f.state->replyText(), QStringLiteral("نیمه کاره"));
        QCOMPARE(resets.size(), 2);
    }

    void createTicketRules()
    {
        ScriptedServer server;
        server.script("POST", "/sendTickets",
                      {Reply::json(200, R"({"flag":false})"), Reply::json(200, R"({"flag":true,"message":"ok"})")});
        DesktopApiService api;
        CreateTicketDialogState dialog(server.baseUrl(), &api, kUser);
        QSignalSpy accepted(&dialog, &CreateTicketDialogState::accepted);
        QCOMPARE(dialog.department(), 1);

        // Validation: the title first, then the text.
        dialog.setTitle(QStringLiteral(" ab "));
        dialog.setText(QStringLiteral("short"));
        TestTasks::run(dialog.submit());
        QCOMPARE(dialog.notice(), std::optional<QString>(QStringLiteral("عنوان تیکت باید حداقل ۳ کاراکتر باشد.")));
        dialog.setTitle(QStringLiteral(" abc "));
        dialog.setText(QStringLiteral(" 123456789 "));
        TestTasks::run(dialog.submit());
        QCOMPARE(dialog.notice(), std::optional<QString>(QStringLiteral("متن پیام را کمی کامل\u200Cتر بنویس.")));
        QCOMPARE(server.count("/sendTickets"), 0);

        // A refusal without a message; the fields keep their text. With no chip clicked the ticket
        // goes to department 1.
        dialog.setText(QStringLiteral(" 1234567890 "));
        TestTasks::run(dialog.submit());
        QCOMPARE(dialog.notice(), std::optional<QString>(QStringLiteral("ارسال تیکت ناموفق بود.")));
        QVERIFY(!dialog.isSending());
        const auto sent = boost::json::parse(server.requestsTo("/sendTickets")[0].body.toStdString()).as_object();
        QCOMPARE(sent.at("depart").to_number<int>(), 1);
        QVERIFY(sent.at("titleTicket") == "abc");
        QVERIFY(sent.at("textTicket") == "1234567890");
        QCOMPARE(dialog.title(), QStringLiteral(" abc "));
        QCOMPARE(accepted.size(), 0);

        // Accepted with another department.
        dialog.setDepartment(2);
        TestTasks::run(dialog.submit());
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(
            boost::json::parse(server.requestsTo("/sendTickets")[1].body.toStdString()).at("depart").to_number<int>(),
            2);
    }

    // While the ticket is on its way the notice says so and a second send does nothing.
    void createTicketWhileSending()
    {
        ScriptedServer server;
        Reply slow = Reply::json(200, R"({"flag":true})");
        slow.delayBeforeHead = 300ms;
        server.script("POST", "/sendTickets", {slow});
        DesktopApiService api;
        CreateTicketDialogState dialog(server.baseUrl(), &api, kUser);
        QSignalSpy accepted(&dialog, &CreateTicketDialogState::accepted);
        dialog.setTitle(QStringLiteral("عنوان کامل"));
        dialog.setText(QStringLiteral("متن کامل یک درخواست"));
        Detached::run(&dialog, dialog.submit());
        QVERIFY(dialog.isSending());
        QCOMPARE(dialog.notice(), std::optional<QString>(QStringLiteral("در حال ارسال تیکت...")));
        TestTasks::run(dialog.submit());
        WAIT_FOR(accepted.size() == 1);
        QCOMPARE(server.count("/sendTickets"), 1);
    }

    // The dialog's draft: it opens with what the user left, keeps it as they type, and drops it
    // when the dialog closes from its own controls.
    void createTicketDraft()
    {
        DesktopApiService api;
        TicketDrafts drafts;
        const QString key = TicketDrafts::keyOf(QStringLiteral("http://x"), 1001);
        drafts.setNewTicket(key, QStringLiteral("عنوان"), QStringLiteral("متن"), 3);
        CreateTicketDialogState dialog(QStringLiteral("http://x"), &api, kUser);
        QSignalSpy filled(&dialog, &CreateTicketDialogState::fieldsReset);
        dialog.keepDraftIn(&drafts, key);
        QCOMPARE(filled.size(), 1);
        QCOMPARE(dialog.title(), QStringLiteral("عنوان"));
        QCOMPARE(dialog.text(), QStringLiteral("متن"));
        QCOMPARE(dialog.department(), 3);
        dialog.setText(QStringLiteral("متن بیشتر"));
        dialog.setDepartment(2);
        QCOMPARE(drafts.draft(key).ticketText, QStringLiteral("متن بیشتر"));
        QCOMPARE(drafts.draft(key).ticketDepartment, 2);
        dialog.dropDraft();
        QVERIFY(!drafts.draft(key).hasNewTicket());
        // Typing after that keeps nothing.
        dialog.setTitle(QStringLiteral("دیگر"));
        QVERIFY(!drafts.draft(key).hasNewTicket());
    }
};

QTEST_GUILESS_MAIN(TestTicketSupportState)
#include "tst_ticket_support_state.moc"
