/*
 * Runs the play settings state against a scripted server and compares the held choices, status
 * line, notices and sent requests. Settings builds the state, attaches a spy to its notices and
 * starts the load; a test waits for loaded(), makes choices and reads the result. Where the timing
 * of a save matters, HeldSaves routes saves through a SaveDesk, which blocks each request on the
 * server's side until the test answers its ticket. The desk is shared between the test and the
 * blocked handlers, so its state is kept under a mutex. The server or HeldSaves is declared before
 * Settings, so that the state is gone before its server.
 */
#include "core/async/detached.h"
#include "core/network/http_client.h"
#include "core/services/desktop_api_service.h"
#include "core/storage/persisted_state_store.h"
#include "features/account/play_settings_desktop_screen_state.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"
#include "test_home.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>
#include <condition_variable>
#include <map>
#include <mutex>

// The play settings' state against a scripted service: what it holds as chosen, what a choice
// sends, how refused and failed saves are undone and reported, saves of one setting going one at
// a time, and the session changes it starts over on.
namespace {

using Reply = ScriptedServer::Reply;
using PlaySetting = PlaySettingsRules::PlaySetting;
using StatusTone = PlaySettingsDesktopScreenState::StatusTone;

// The two users differ in both id and token, so the userID of a request (42 or 77) tells whose
// settings were asked for.
const Session kUser{42, QStringLiteral("tok"), std::nullopt};
const Session kOtherUser{77, QStringLiteral("other"), std::nullopt};
const QString kSave = QStringLiteral("/SavePlaysetByKey");
const QString kAutoSave = QStringLiteral("هر تغییر به\u200Cصورت خودکار ذخیره می\u200Cشود.");
const QString kSaving = QStringLiteral("در حال ذخیره...");
const QString kSaved = QStringLiteral("تنظیمات ذخیره شد.");

// The settings text is inserted as it stands and must itself be a JSON value, usually an object.
QByteArray playsetReply(const QByteArray &settings)
{
    return R"({"status":true,"data":{"playset":)" + settings + "}}";
}
// The raw string needs its own delimiter j, because the rgba value contains a bracket followed by
// a quote, which would end a plain raw string early.
const QByteArray kDefaults = playsetReply(
    R"j({"quality":"0","size_subtitle":"28.96","color_subtitle":"#FFFFFF","bg_subtitle":"rgba(0, 0, 0, 0.5)"})j");

// The saves the server was sent, as "key=value".
QStringList sentSaves(const ScriptedServer &server)
{
    QStringList out;
    for (const auto &request : server.requestsTo(kSave)) {
        // toString() gives an empty text for a value that is not a JSON string, so an expected
        // "quality=2" also proves that the number was sent as a string.
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        out.append(body.value(QStringLiteral("key")).toString() + QLatin1Char('=')
                   + body.value(QStringLiteral("value")).toString());
    }
    return out;
}

// The value of an option of a setting (options in display order).
QString optionValue(PlaySetting setting, int index)
{
    // The setting's enum number is used as the index into sections(), so the enum and the sections
    // must keep the same order. Neither index is checked.
    return PlaySettingsRules::sections()[int(setting)].options[index].value;
}

// Keeps every save back until the test answers it: saves are answered in the order the test
// picks, each with its own reply.
class SaveDesk
{
public:
    ~SaveDesk() { releaseAll(); }

    // The route's handler; it keeps the desk alive.
    static ScriptedServer::Handler handler(std::shared_ptr<SaveDesk> desk)
    {
        // The handler captures the shared pointer by value, so a request that is still waiting
        // keeps the mutex and the answers alive after the test has dropped its own pointer.
        return [desk](const ScriptedServer::Request &) {
            std::unique_lock lock(desk->m_mutex);
            // Tickets count from 0 in order of arrival, so the first save waits for answer(0) and
            // the second for answer(1). The number is taken under the lock, which keeps two
            // requests from sharing one.
            const int ticket = desk->m_arrived++;
            // The condition is tested before the first sleep and after each wake-up. An answer
            // given ahead of its request is therefore found at once, and a handler woken by
            // another ticket's answer goes back to sleep.
            desk->m_cv.wait(lock, [&] { return desk->m_closing || desk->m_answers.count(ticket); });
            // Reached without an answer only when the desk is closing: the request is then
            // accepted, just so that the handler can return.
            if (!desk->m_answers.count(ticket))
                return Reply::json(200, R"({"status":true})");
            return desk->m_answers.at(ticket);
        };
    }
    // Counts the saves that have reached the handler, answered or not. Once it equals n, tickets 0
    // to n - 1 are taken.
    int arrived() const
    {
        std::lock_guard lock(m_mutex);
        return m_arrived;
    }
    void answer(int ticket, Reply reply)
    {
        {
            std::lock_guard lock(m_mutex);
            // emplace() keeps an existing entry, so a second answer to the same ticket changes
            // nothing.
            m_answers.emplace(ticket, std::move(reply));
        }
        // Wakes all the waiting handlers, because they share one condition variable and just one
        // of them may hold the answered ticket. The lock is released first, so a woken handler
        // need not wait for this thread.
        m_cv.notify_all();
    }
    void releaseAll()
    {
        {
            std::lock_guard lock(m_mutex);
            // The flag is never cleared: after this, saves that arrive later return at once as
            // well, unless an answer is stored for their ticket.
            m_closing = true;
        }
        m_cv.notify_all();
    }

private:
    // Mutable so that arrived(), which is const, can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<int, Reply> m_answers;
    int m_arrived = 0;
    bool m_closing = false;
};

// The service with the given play settings, whose saves wait for the test's answers.
struct HeldSaves
{
    ScriptedServer server;
    std::shared_ptr<SaveDesk> desk = std::make_shared<SaveDesk>();

    explicit HeldSaves(const QByteArray &playset)
    {
        server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), {Reply::json(200, playset)});
        // The handler gets a copy of the shared pointer, so the test and the route work on the
        // same desk.
        server.handle(QStringLiteral("POST"), kSave, SaveDesk::handler(desk));
    }
    // Runs before the members are destroyed, so handlers still blocked, for instance after a
    // failed check left the test early, are let go before the server is taken down.
    ~HeldSaves() { desk->releaseAll(); }
};

// The state as the section builds it, started, with the messages it asked for.
struct Settings
{
    // Members are initialised in this order, and it matters: the state is given a pointer to api,
    // and the spy is attached to the state.
    DesktopApiService api;
    std::unique_ptr<PlaySettingsDesktopScreenState> state;
    std::unique_ptr<QSignalSpy> snackSpy;

    Settings(const QString &apiBase, std::optional<Session> session)
        : state(std::make_unique<PlaySettingsDesktopScreenState>(params(apiBase, std::move(session)))),
          snackSpy(std::make_unique<QSignalSpy>(state.get(), &PlaySettingsDesktopScreenState::noticeRequested))
    {
        // The load is started but not waited for, so a test must call loaded() before it reads the
        // settings. The spy is already attached, so notices from the load are recorded too.
        Detached::run(state.get(), state->bootstrap());
    }
    // The order is the rule here: the spy watches the state and the state points to api, so each
    // goes before what it uses. Disposing of api is run to its end before the member itself is
    // destroyed. A test may have reset the first two already; resetting an empty pointer does
    // nothing.
    ~Settings()
    {
        snackSpy.reset();
        state.reset();
        TestTasks::run(api.dispose());
    }
    // The state holds the address of this object's api, so a copy would point into the wrong
    // object. Declaring these also rules out an implicit move.
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    PlaySettingsStateParams params(const QString &apiBase, std::optional<Session> session)
    {
        return PlaySettingsStateParams{apiBase, &api, std::move(session)};
    }
    bool loaded() const
    {
        // Waits for the end of loading, not for success: a failed load passes as well, so tests
        // that care check errorText() too.
        return TestTasks::waitUntil([&] { return !state->loading(); });
    }
    // The labels held as chosen, one per section ("" where none is).
    QStringList chosen() const
    {
        QStringList out;
        for (const auto &section : PlaySettingsRules::sections()) {
            const QString current = PlaySettingsRules::valueOf(state->playset(), section.setting);
            QString label;
            // Options are matched with sameValue() and not as plain text, so a held "#ffff00"
            // finds the option "#FFFF00". Without a match the label stays empty, which keeps the
            // list at one entry per section.
            for (const auto &option : section.options)
                if (PlaySettingsRules::sameValue(section.setting, option.value, current))
                    label = option.label;
            out.append(label);
        }
        return out;
    }
    // Sends the option's own value, so a test names a choice by its position on display and not by
    // its text.
    void choose(PlaySetting setting, int index) const { state->change(setting, optionValue(setting, index)); }
    QStringList snacks() const
    {
        QStringList out;
        // Each recorded signal is a list of its arguments; the first one is the message text.
        for (const QList<QVariant> &args : *snackSpy)
            out.append(args.at(0).toString());
        return out;
    }
};

} // namespace

// Makes these types known to Qt's meta-type system, so that they can serve as columns of test
// data. The macros belong at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ScriptedServer::Reply)
Q_DECLARE_METATYPE(std::optional<Session>)

class TestPlaySettingsState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row, not just around each test function.
    // A session stored by one row is thus not found by the next, which the row without a session
    // relies on.
    void init()
    {
        HttpClient::setDefaultOptions(HttpClient::Options());
        m_home = std::make_unique<TestHome>();
        m_clock = std::make_unique<ManualScheduler>(false);
    }
    void cleanup()
    {
        // Taken down in the reverse order of init().
        m_clock.reset();
        m_home.reset();
    }

    void choicesHeldAndWhatAChoiceSends_data();
    void choicesHeldAndWhatAChoiceSends();
    void saveOutcomes_data();
    void saveOutcomes();
    void savesOfOneSettingGoOneAtATime_data();
    void savesOfOneSettingGoOneAtATime();
    void everyFailureIsUndoneAndReported();
    void sessionDecidesWhatShows_data();
    void sessionDecidesWhatShows();
    void answersForAnEarlierSessionAreDropped();
    void loadFailureOffersRetry();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ManualScheduler> m_clock;
};

void TestPlaySettingsState::choicesHeldAndWhatAChoiceSends_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("sent");

    // One label per section in the order of sections(): quality, subtitle size, subtitle colour
    // and subtitle background.
    const QStringList defaults{QStringLiteral("1080"), QStringLiteral("متوسط"), QStringLiteral("سفید"),
                               QStringLiteral("تیره کمرنگ")};
    QTest::newRow("the chosen quality again sends nothing")
        << kDefaults << defaults << int(PlaySetting::quality) << 0 << QStringList();
    // Option 2 of quality is labelled 480 but sent as "2": the label and the sent value are
    // different things.
    QTest::newRow("another quality is sent as its number")
        << kDefaults << defaults << int(PlaySetting::quality) << 2 << QStringList{QStringLiteral("quality=2")};
    // Quality comes as a JSON number here and as a string in the default reply; both must be
    // understood. The size and background are missing and fall back to their defaults.
    QTest::newRow("yellow in small letters is yellow: choosing it sends nothing")
        << playsetReply(R"({"quality":2,"color_subtitle":"#ffff00"})")
        << QStringList{QStringLiteral("480"), QStringLiteral("متوسط"), QStringLiteral("زرد"),
                       QStringLiteral("تیره کمرنگ")}
        << int(PlaySetting::subtitleColor) << 1 << QStringList();
    QTest::newRow("a colour is sent as the option writes it")
        << playsetReply(R"({"color_subtitle":"#ffff00"})")
        << QStringList{QStringLiteral("1080"), QStringLiteral("متوسط"), QStringLiteral("زرد"),
                       QStringLiteral("تیره کمرنگ")}
        << int(PlaySetting::subtitleColor) << 2 << QStringList{QStringLiteral("color_subtitle=#00FFFF")};
    // "28.960" equals "28.96" as a number but must not match it, so the size label is expected
    // empty. Choosing option 1 is then a real change and sends "28.96".
    QTest::newRow("a size matching no option leaves all unchosen; the usual one is then sent")
        << playsetReply(R"({"size_subtitle":"28.960","bg_subtitle":"none"})")
        << QStringList{QStringLiteral("1080"), QString(), QStringLiteral("سفید"), QStringLiteral("بی\u200Cرنگ")}
        << int(PlaySetting::subtitleSize) << 1 << QStringList{QStringLiteral("size_subtitle=28.96")};
    // The reply has no playset at all, yet the same four labels as for the default reply are
    // expected. Background option 0 differs from the default, so it is sent as "none".
    QTest::newRow("an answer without settings holds the defaults")
        << QByteArray(R"({"status":true,"data":{}})") << defaults << int(PlaySetting::subtitleBackground) << 0
        << QStringList{QStringLiteral("bg_subtitle=none")};
}

void TestPlaySettingsState::choicesHeldAndWhatAChoiceSends()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, chosen);
    QFETCH(int, setting);
    QFETCH(int, option);
    QFETCH(QStringList, sent);

    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), {Reply::json(200, reply)});
    server.script(QStringLiteral("POST"), kSave, {Reply::json(200, R"({"status":true})")});
    Settings settings(server.baseUrl(), kUser);
    QVERIFY(settings.loaded());
    QCOMPARE(settings.chosen(), chosen);
    const auto load = server.requestsTo(QStringLiteral("/getPlaySet"));
    QCOMPARE(load.size(), 1);
    // The user id must go out twice with the same value, in the query and in a header.
    QCOMPARE(load[0].queryValue(QStringLiteral("userID")), QStringLiteral("42"));
    QCOMPARE(load[0].header("x-qz-user-id"), QByteArray("42"));

    settings.choose(PlaySetting(setting), option);
    // The choice is held at once.
    QCOMPARE(settings.chosen()[setting], PlaySettingsRules::sections()[setting].options[option].label);
    // Nothing marks the moment at which no save was sent, so pending work settles first. The
    // status line must then still be the idle one, as if nothing had been chosen.
    if (sent.isEmpty()) {
        QVERIFY(TestTasks::settle());
        QCOMPARE(sentSaves(server), QStringList());
        QCOMPARE(settings.state->statusText(), kAutoSave);
        QCOMPARE(settings.state->statusTone(), StatusTone::idle);
        return;
    }
    // The saved text appears only after the reply, so by then the request is recorded and save[0]
    // below exists.
    WAIT_FOR(settings.state->statusText() == kSaved);
    QCOMPARE(sentSaves(server), sent);
    QCOMPARE(settings.state->statusTone(), StatusTone::saved);
    const auto save = server.requestsTo(kSave);
    QCOMPARE(save[0].queryValue(QStringLiteral("userID")), QStringLiteral("42"));
    QCOMPARE(save[0].header("x-qz-session"), QByteArray("tok"));
}

void TestPlaySettingsState::saveOutcomes_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("snacks");

    QTest::newRow("accepted") << Reply::json(200, R"({"status":true})") << true << kSaved << QStringList();
    // A 200 whose body is not JSON counts as accepted: a save is refused by what the body says,
    // not by a body that cannot be read.
    QTest::newRow("accepted without a JSON answer") << Reply::text(200, "OK") << true << kSaved << QStringList();
    QTest::newRow("refused by status") << Reply::json(200, R"({"status":false})") << false
                                       << QStringLiteral("ذخیره ناموفق بود.")
                                       << QStringList{QStringLiteral("ذخیره تنظیمات ناموفق بود.")};
    // The flag 0 must win over a status of true. For a refusal the status line and the notice have
    // different texts, while a server error uses one text for both.
    QTest::newRow("refused by flag") << Reply::json(200, R"({"status":true,"flag":0})") << false
                                     << QStringLiteral("ذخیره ناموفق بود.")
                                     << QStringList{QStringLiteral("ذخیره تنظیمات ناموفق بود.")};
    QTest::newRow("server error") << Reply::json(500, "{}") << false << QStringLiteral("خطا در ذخیره تنظیمات.")
                                  << QStringList{QStringLiteral("خطا در ذخیره تنظیمات.")};
}

void TestPlaySettingsState::saveOutcomes()
{
    QFETCH(Reply, reply);
    QFETCH(bool, kept);
    QFETCH(QString, status);
    QFETCH(QStringList, snacks);

    // The starting values differ from the defaults on purpose of the check: an undo that fell back
    // to the default white instead of the earlier green "#00FF00" would be caught.
    HeldSaves service(playsetReply(R"({"quality":1,"size_subtitle":"45","color_subtitle":"#00FF00"})"));
    SaveDesk &desk = *service.desk;
    Settings settings(service.server.baseUrl(), kUser);
    QVERIFY(settings.loaded());
    // A copy of the whole record, so that the comparisons at the end also notice a change to
    // another setting.
    const PlaysetState before = settings.state->playset();

    settings.choose(PlaySetting::subtitleColor, 1);
    QCOMPARE(settings.state->playset().subtitleColor, QStringLiteral("#FFFF00"));
    // The save is now held at the desk as ticket 0, so the saving text and tone can be read
    // without racing the reply.
    WAIT_FOR(desk.arrived() == 1);
    QCOMPARE(settings.state->statusText(), kSaving);
    QCOMPARE(settings.state->statusTone(), StatusTone::saving);
    desk.answer(0, reply);
    WAIT_FOR(settings.state->statusText() == status);
    QCOMPARE(settings.state->statusTone(), kept ? StatusTone::saved : StatusTone::failed);
    QCOMPARE(settings.snacks(), snacks);
    if (kept) {
        // The expected record is the old one with just the colour replaced, so an accepted save
        // must leave the other settings as they were.
        QCOMPARE(settings.state->playset(),
                 PlaySettingsRules::withValue(before, PlaySetting::subtitleColor, QStringLiteral("#FFFF00")));
    } else {
        // Exactly the record held before the change.
        QCOMPARE(settings.state->playset(), before);
        QCOMPARE(settings.chosen()[int(PlaySetting::subtitleColor)], QStringLiteral("سبز"));
    }
}

void TestPlaySettingsState::savesOfOneSettingGoOneAtATime_data()
{
    QTest::addColumn<QList<int>>("choices"); // colour options chosen one after another
    QTest::addColumn<bool>("firstAccepted"); // how the first save is answered
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("shown"); // the colour held at the end

    // Yellow goes out first; cyan waits and is replaced by green before the reply comes. Two saves
    // are sent, and "#00FFFF" is never among them.
    QTest::newRow("the last choice follows the running save")
        << QList<int>{1, 2, 3} << true
        << QStringList{QStringLiteral("color_subtitle=#FFFF00"), QStringLiteral("color_subtitle=#00FF00")}
        << QStringLiteral("#00FF00");
    // White is what the settings held at first, but the running save is about to store yellow, so
    // white has to be sent after it.
    QTest::newRow("back to the earlier colour is still sent")
        << QList<int>{1, 0} << true
        << QStringList{QStringLiteral("color_subtitle=#FFFF00"), QStringLiteral("color_subtitle=#FFFFFF")}
        << QStringLiteral("#FFFFFF");
    // The last choice equals the value of the running save, so once that is accepted nothing is
    // left to send; the cyan between them is dropped.
    QTest::newRow("back to the colour on its way sends nothing more")
        << QList<int>{1, 2, 1} << true << QStringList{QStringLiteral("color_subtitle=#FFFF00")}
        << QStringLiteral("#FFFF00");
    // When yellow is refused, the waiting cyan is not sent either, and the colour goes back to the
    // white held before both choices.
    QTest::newRow("a refused save drops the waiting choice")
        << QList<int>{1, 2} << false << QStringList{QStringLiteral("color_subtitle=#FFFF00")}
        << QStringLiteral("#FFFFFF");
}

void TestPlaySettingsState::savesOfOneSettingGoOneAtATime()
{
    QFETCH(QList<int>, choices);
    QFETCH(bool, firstAccepted);
    QFETCH(QStringList, sent);
    QFETCH(QString, shown);

    HeldSaves service(kDefaults);
    SaveDesk &desk = *service.desk;
    Settings settings(service.server.baseUrl(), kUser);
    QVERIFY(settings.loaded());

    // The choices are made in one go, before a save is answered, so those after the first meet a
    // save that is not finished.
    for (int option : choices)
        settings.choose(PlaySetting::subtitleColor, option);
    // The last choice is held at once, even though its own save may not have been sent yet.
    QCOMPARE(settings.state->playset().subtitleColor, optionValue(PlaySetting::subtitleColor, choices.last()));
    WAIT_FOR(desk.arrived() == 1);
    // Gives a wrongly sent second save time to arrive; without this the count below could be read
    // too early.
    QVERIFY(TestTasks::settle(1));
    QCOMPARE(desk.arrived(), 1); // nothing overtakes the running save

    desk.answer(0, Reply::json(200, firstAccepted ? R"({"status":true})" : R"({"status":false})"));
    // Rows with two expected saves: the second arrives only after ticket 0 is answered, and the
    // status still says saving in between.
    if (sent.size() > 1) {
        WAIT_FOR(desk.arrived() == 2);
        QCOMPARE(settings.state->statusText(), kSaving);
        desk.answer(1, Reply::json(200, R"({"status":true})"));
    }
    WAIT_FOR(settings.state->statusText() != kSaving);
    QVERIFY(TestTasks::settle());
    QCOMPARE(sentSaves(service.server), sent);
    QCOMPARE(settings.state->playset().subtitleColor, shown);
    // One refused save gives one notice, even when a waiting choice was dropped along with it.
    QCOMPARE(settings.snacks().size(), firstAccepted ? 0 : 1);
}

void TestPlaySettingsState::everyFailureIsUndoneAndReported()
{
    // Two quick changes in different sections: both go at once; the first fails after the second
    // started and is still undone and reported, while the second keeps its value.
    HeldSaves service(kDefaults);
    SaveDesk &desk = *service.desk;
    Settings settings(service.server.baseUrl(), kUser);
    QVERIFY(settings.loaded());

    settings.choose(PlaySetting::subtitleColor, 1);
    // Waiting for each save to arrive before the next choice fixes the tickets: the colour is 0
    // and the size is 1.
    WAIT_FOR(desk.arrived() == 1);
    settings.choose(PlaySetting::subtitleSize, 3);
    WAIT_FOR(desk.arrived() == 2);
    QCOMPARE(sentSaves(service.server),
             (QStringList{QStringLiteral("color_subtitle=#FFFF00"), QStringLiteral("size_subtitle=65")}));

    // Fails the colour while ticket 1 is still held, so the undo happens with another save under
    // way.
    desk.answer(0, Reply::json(500, "{}"));
    WAIT_FOR(settings.state->playset().subtitleColor == QStringLiteral("#FFFFFF"));
    // The undo must put back the colour alone; restoring the whole earlier record would also lose
    // the new size.
    QCOMPARE(settings.state->playset().subtitleSize, QStringLiteral("65"));
    QCOMPARE(settings.snacks(), QStringList{QStringLiteral("خطا در ذخیره تنظیمات.")});
    // The failure shows at once, although the size is still being saved.
    QCOMPARE(settings.state->statusTone(), StatusTone::failed);

    desk.answer(1, Reply::json(200, R"({"status":true})"));
    // The later success replaces the failure text in the status line, and the colour stays white.
    WAIT_FOR(settings.state->statusText() == kSaved);
    QCOMPARE(settings.chosen(),
             (QStringList{QStringLiteral("1080"), QStringLiteral("خیلی بزرگ"), QStringLiteral("سفید"),
                          QStringLiteral("تیره کمرنگ")}));
}

void TestPlaySettingsState::sessionDecidesWhatShows_data()
{
    QTest::addColumn<std::optional<Session>>("given");
    QTest::addColumn<std::optional<Session>>("stored");
    // The session set after the first load; the other two are there from the start, one passed in
    // and one in the store.
    QTest::addColumn<std::optional<Session>>("next");
    QTest::addColumn<QStringList>("loadsFor"); // the user ids the settings were asked for
    QTest::addColumn<bool>("signInShown");

    // The same user as kUser, with blanks around the token and an expiry added.
    const Session expiring{42, QStringLiteral(" tok "), QStringLiteral("2030-01-01")};
    QTest::newRow("the given session") << std::optional(kUser) << std::optional(kOtherUser) << std::optional(kUser)
                                       << QStringList{QStringLiteral("42")} << false;
    // No session is given at the start or later, so the stored one counts and the load goes out
    // for 77.
    QTest::newRow("the stored session without a given one")
        << std::optional<Session>() << std::optional(kOtherUser) << std::optional<Session>()
        << QStringList{QStringLiteral("77")} << false;
    QTest::newRow("no session anywhere") << std::optional<Session>() << std::optional<Session>()
                                         << std::optional<Session>() << QStringList() << true;
    // The counterpart of the stored-session row: a session was given and then taken away, so the
    // stored one must not sign the user in again.
    QTest::newRow("signed out: the stored session is not looked at")
        << std::optional(kUser) << std::optional(kUser) << std::optional<Session>() << QStringList{QStringLiteral("42")}
        << true;
    QTest::newRow("another user loads again")
        << std::optional(kUser) << std::optional<Session>() << std::optional(kOtherUser)
        << QStringList{QStringLiteral("42"), QStringLiteral("77")} << false;
    QTest::newRow("a new expiry and padded token are the same session")
        << std::optional(kUser) << std::optional<Session>() << std::optional(expiring)
        << QStringList{QStringLiteral("42")} << false;
}

void TestPlaySettingsState::sessionDecidesWhatShows()
{
    QFETCH(std::optional<Session>, given);
    QFETCH(std::optional<Session>, stored);
    QFETCH(std::optional<Session>, next);
    QFETCH(QStringList, loadsFor);
    QFETCH(bool, signInShown);

    // The store must be written before Settings is built, because the load starts in its
    // constructor.
    if (stored) {
        PersistedState state;
        state.session = stored;
        PersistedStateStore().saveNow(state);
    }
    ScriptedServer server;
    // One scripted reply is enough for the row that loads for two users: both loads are expected
    // to succeed.
    server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), {Reply::json(200, kDefaults)});
    Settings settings(server.baseUrl(), given);
    QVERIFY(settings.loaded());
    // Another base alone changes nothing.
    settings.state->setParams(settings.params(server.baseUrl() + QStringLiteral("/"), given));
    settings.state->setParams(settings.params(server.baseUrl(), next));
    // A changed session starts a new load, so this waits again; the settling after it catches a
    // request that should not have been sent.
    QVERIFY(settings.loaded());
    QVERIFY(TestTasks::settle());

    QStringList asked;
    for (const auto &request : server.requestsTo(QStringLiteral("/getPlaySet")))
        asked.append(request.queryValue(QStringLiteral("userID")));
    // Compares the ids in order, so a repeated load fails the check just as a missing one does.
    QCOMPARE(asked, loadsFor);
    QCOMPARE(settings.state->needsLogin(), signInShown);
    QVERIFY(!settings.state->errorText());
    QCOMPARE(settings.state->effectiveSession().has_value(), !signInShown);
}

void TestPlaySettingsState::answersForAnEarlierSessionAreDropped()
{
    HeldSaves service(kDefaults);
    SaveDesk &desk = *service.desk;
    {
        Settings settings(service.server.baseUrl(), kUser);
        QVERIFY(settings.loaded());
        settings.choose(PlaySetting::quality, 1);
        WAIT_FOR(desk.arrived() == 1);
        // Another user while the save runs: the state starts over for them.
        settings.state->setParams(settings.params(service.server.baseUrl(), kOtherUser));
        QVERIFY(settings.loaded());
        // The quality chosen for the first user is gone, and the loaded default reply equals a
        // record built with its own defaults.
        QCOMPARE(settings.state->playset(), PlaysetState());
        // Ticket 0 belongs to the first user's save. Its failure must leave no notice and no
        // failed status with the second user.
        desk.answer(0, Reply::json(500, "{}"));
        QVERIFY(TestTasks::settle());
        QCOMPARE(settings.snacks(), QStringList());
        QCOMPARE(settings.state->statusText(), kAutoSave);

        // A save whose state is gone before the answer.
        settings.choose(PlaySetting::quality, 2);
        WAIT_FOR(desk.arrived() == 2);
        // The same order as in the destructor, done early while save 1 is still held. The api
        // remains until the end of the block, where the destructor disposes of it.
        settings.snackSpy.reset();
        settings.state.reset();
    }
    // The desk belongs to the service outside the block, so the held save can still be answered.
    // Nobody is left to receive the failure, and settling must simply come to an end.
    desk.answer(1, Reply::json(500, "{}"));
    QVERIFY(TestTasks::settle());
}

void TestPlaySettingsState::loadFailureOffersRetry()
{
    ScriptedServer server;
    // The first load gets the 400 and the second one the good reply.
    server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"),
                  {Reply::json(400, "{}"), Reply::json(200, kDefaults)});
    Settings settings(server.baseUrl(), kUser);
    QVERIFY(settings.loaded());
    QCOMPARE(settings.state->errorText(),
             std::optional<QString>(QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.")));
    // A failed load keeps the session, so the error is shown and not the sign-in prompt.
    QVERIFY(!settings.state->needsLogin());
    // A retry is a second bootstrap(). It is run to its end here, unlike the detached start in
    // Settings, so the checks below need no wait.
    TestTasks::run(settings.state->bootstrap());
    QVERIFY(!settings.state->errorText());
    QVERIFY(!settings.state->loading());
    // One request for each bootstrap(): the failed load is not repeated on its own.
    QCOMPARE(server.count(QStringLiteral("/getPlaySet")), 2);
    QCOMPARE(settings.chosen()[0], QStringLiteral("1080"));
}

QTEST_GUILESS_MAIN(TestPlaySettingsState)
#include "tst_play_settings_state.moc"
