#include "ui/theme/app_theme.h"
#include "core/network/http_client.h"
#include "core/storage/persisted_state_store.h"
#include "core/services/desktop_api_service.h"
#include "features/account/views/play_settings_desktop_screen.h"
#include "run_task.h"
#include "scripted_server.h"
#include "section_window.h"
#include "test_home.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "settle.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>
#include <condition_variable>
#include <map>
#include <mutex>

// The play settings section against a scripted service: what it shows as chosen, what a choice
// sends, how refused and failed saves are undone and reported, saves of one setting going one at
// a time, and the session changes it starts over on.
namespace {

using Reply = ScriptedServer::Reply;
using PlaySetting = PlaySettingsRules::PlaySetting;

const Session kUser{42, QStringLiteral("tok"), std::nullopt};
const Session kOtherUser{77, QStringLiteral("other"), std::nullopt};
const QString kSave = QStringLiteral("/SavePlaysetByKey");

QByteArray playsetReply(const QByteArray &settings)
{
    return R"({"status":true,"data":{"playset":)" + settings + "}}";
}
const QByteArray kDefaults = playsetReply(
    R"j({"quality":"0","size_subtitle":"28.96","color_subtitle":"#FFFFFF","bg_subtitle":"rgba(0, 0, 0, 0.5)"})j");

// The saves the server was sent, as "key=value".
QStringList sentSaves(const ScriptedServer &server)
{
    QStringList out;
    for (const auto &request : server.requestsTo(kSave)) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        out.append(body.value(QStringLiteral("key")).toString() + QLatin1Char('=') + body.value(QStringLiteral("value")).toString());
    }
    return out;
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
        return [desk](const ScriptedServer::Request &) {
            std::unique_lock lock(desk->m_mutex);
            const int ticket = desk->m_arrived++;
            desk->m_cv.wait(lock, [&] { return desk->m_closing || desk->m_answers.count(ticket); });
            if (!desk->m_answers.count(ticket))
                return Reply::json(200, R"({"status":true})");
            return desk->m_answers.at(ticket);
        };
    }
    int arrived() const
    {
        std::lock_guard lock(m_mutex);
        return m_arrived;
    }
    void answer(int ticket, Reply reply)
    {
        {
            std::lock_guard lock(m_mutex);
            m_answers.emplace(ticket, std::move(reply));
        }
        m_cv.notify_all();
    }
    void releaseAll()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_cv.notify_all();
    }

private:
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
        server.handle(QStringLiteral("POST"), kSave, SaveDesk::handler(desk));
    }
    ~HeldSaves() { desk->releaseAll(); }
};

// The section in a window of its own (with the window's message bar).
struct PlaySection : SectionWindow<PlaySettingsDesktopScreen>
{
    PlaySection(const QString &apiBase, std::optional<Session> session, int width = 1100)
        : SectionWindow(apiBase, std::move(session), QSize(width, 900))
    {
    }

    // The labels shown as chosen, one per section ("" where none is).
    QStringList chosen() const
    {
        QStringList out;
        for (const auto &section : PlaySettingsRules::sections()) {
            QString label;
            for (int i = 0; i < section.options.size(); ++i)
                if (screen->optionButton(section.setting, i)->isSelected())
                    label = section.options[i].label;
            out.append(label);
        }
        return out;
    }
    void click(PlaySetting setting, int index) const
    {
        PlaySettingsOptionButton *button = screen->optionButton(setting, index);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // The message of the state view shown (sign-in or error), empty when the settings show.
    QString stateMessage() const
    {
        for (QLabel *label : screen->findChildren<QLabel *>(QStringLiteral("stateMessage")))
            if (label->isVisible())
                return label->text();
        return QString();
    }
    QAbstractButton *stateAction() const
    {
        for (auto *button : screen->findChildren<QAbstractButton *>(QStringLiteral("stateAction")))
            if (button->isVisible())
                return button;
        return nullptr;
    }
};

} // namespace

Q_DECLARE_METATYPE(ScriptedServer::Reply)
Q_DECLARE_METATYPE(std::optional<Session>)

namespace {
const QString kSignInText = QStringLiteral("برای دسترسی به تنظیمات پخش، ابتدا وارد حساب شوید.");
} // namespace

class TestPlaySettingsScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Motion::setDurationScale(0); }
    void init()
    {
        HttpClient::setDefaultOptions(HttpClient::Options());
        m_home = std::make_unique<TestHome>();
    }
    void cleanup() { m_home.reset(); }

    void choicesShownAndWhatAClickSends_data();
    void choicesShownAndWhatAClickSends();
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
};

void TestPlaySettingsScreen::choicesShownAndWhatAClickSends_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("sent");

    const QStringList defaults{QStringLiteral("1080"), QStringLiteral("متوسط"), QStringLiteral("سفید"),
                               QStringLiteral("تیره کمرنگ")};
    QTest::newRow("the chosen quality again sends nothing")
        << kDefaults << defaults << int(PlaySetting::quality) << 0 << QStringList();
    QTest::newRow("another quality is sent as its number")
        << kDefaults << defaults << int(PlaySetting::quality) << 2 << QStringList{QStringLiteral("quality=2")};
    QTest::newRow("yellow in small letters is yellow: choosing it sends nothing")
        << playsetReply(R"({"quality":2,"color_subtitle":"#ffff00"})")
        << QStringList{QStringLiteral("480"), QStringLiteral("متوسط"), QStringLiteral("زرد"), QStringLiteral("تیره کمرنگ")}
        << int(PlaySetting::subtitleColor) << 1 << QStringList();
    QTest::newRow("a colour is sent as the option writes it")
        << playsetReply(R"({"color_subtitle":"#ffff00"})")
        << QStringList{QStringLiteral("1080"), QStringLiteral("متوسط"), QStringLiteral("زرد"), QStringLiteral("تیره کمرنگ")}
        << int(PlaySetting::subtitleColor) << 2 << QStringList{QStringLiteral("color_subtitle=#00FFFF")};
    QTest::newRow("a size matching no option leaves all unchosen; the usual one is then sent")
        << playsetReply(R"({"size_subtitle":"28.960","bg_subtitle":"none"})")
        << QStringList{QStringLiteral("1080"), QString(), QStringLiteral("سفید"), QStringLiteral("بی\u200Cرنگ")}
        << int(PlaySetting::subtitleSize) << 1 << QStringList{QStringLiteral("size_subtitle=28.96")};
    QTest::newRow("an answer without settings shows the defaults")
        << QByteArray(R"({"status":true,"data":{}})") << defaults << int(PlaySetting::subtitleBackground) << 0
        << QStringList{QStringLiteral("bg_subtitle=none")};
}

void TestPlaySettingsScreen::choicesShownAndWhatAClickSends()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, chosen);
    QFETCH(int, setting);
    QFETCH(int, option);
    QFETCH(QStringList, sent);

    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), {Reply::json(200, reply)});
    server.script(QStringLiteral("POST"), kSave, {Reply::json(200, R"({"status":true})")});
    PlaySection section(server.baseUrl(), kUser);
    QVERIFY(section.loaded());
    QCOMPARE(section.chosen(), chosen);
    const auto load = server.requestsTo(QStringLiteral("/getPlaySet"));
    QCOMPARE(load.size(), 1);
    QCOMPARE(load[0].queryValue(QStringLiteral("userID")), QStringLiteral("42"));
    QCOMPARE(load[0].header("x-qz-user-id"), QByteArray("42"));

    section.click(PlaySetting(setting), option);
    const QString label = PlaySettingsRules::sections()[setting].options[option].label;
    // The choice shows at once, with its check mark.
    QVERIFY(section.screen->optionButton(PlaySetting(setting), option)->isSelected());
    QCOMPARE(section.screen->optionButton(PlaySetting(setting), option)->shownText(), label + QStringLiteral(" \u2713"));
    if (sent.isEmpty()) {
        QVERIFY(TestTasks::settle());
        QCOMPARE(sentSaves(server), QStringList());
        QCOMPARE(section.screen->statusText(), QStringLiteral("هر تغییر به\u200Cصورت خودکار ذخیره می\u200Cشود."));
        return;
    }
    QVERIFY(TestTasks::waitUntil([&] { return section.screen->statusText() == QStringLiteral("تنظیمات ذخیره شد."); }));
    QCOMPARE(sentSaves(server), sent);
    QCOMPARE(section.screen->statusColor(), PlaySettingsDesktopScreen::kStatusSaved);
    const auto save = server.requestsTo(kSave);
    QCOMPARE(save[0].queryValue(QStringLiteral("userID")), QStringLiteral("42"));
    QCOMPARE(save[0].header("x-qz-session"), QByteArray("tok"));
}

void TestPlaySettingsScreen::saveOutcomes_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("snacks");

    QTest::newRow("accepted") << Reply::json(200, R"({"status":true})") << true << QStringLiteral("تنظیمات ذخیره شد.")
                              << QStringList();
    QTest::newRow("accepted without a JSON answer") << Reply::text(200, "OK") << true
                                                    << QStringLiteral("تنظیمات ذخیره شد.") << QStringList();
    QTest::newRow("refused by status") << Reply::json(200, R"({"status":false})") << false
                                       << QStringLiteral("ذخیره ناموفق بود.")
                                       << QStringList{QStringLiteral("ذخیره تنظیمات ناموفق بود.")};
    QTest::newRow("refused by flag") << Reply::json(200, R"({"status":true,"flag":0})") << false
                                     << QStringLiteral("ذخیره ناموفق بود.")
                                     << QStringList{QStringLiteral("ذخیره تنظیمات ناموفق بود.")};
    QTest::newRow("server error") << Reply::json(500, "{}") << false << QStringLiteral("خطا در ذخیره تنظیمات.")
                                  << QStringList{QStringLiteral("خطا در ذخیره تنظیمات.")};
}

void TestPlaySettingsScreen::saveOutcomes()
{
    QFETCH(Reply, reply);
    QFETCH(bool, kept);
    QFETCH(QString, status);
    QFETCH(QStringList, snacks);

    HeldSaves service(playsetReply(R"({"quality":1,"size_subtitle":"45","color_subtitle":"#00FF00"})"));
    const ScriptedServer &server = service.server;
    SaveDesk &desk = *service.desk;
    PlaySection section(server.baseUrl(), kUser);
    QVERIFY(section.loaded());
    const PlaysetState before = section.screen->playset();

    section.click(PlaySetting::subtitleColor, 1);
    QCOMPARE(section.screen->playset().subtitleColor, QStringLiteral("#FFFF00"));
    QVERIFY(TestTasks::waitUntil([&] { return desk.arrived() == 1; }));
    QCOMPARE(section.screen->statusText(), QStringLiteral("در حال ذخیره..."));
    QCOMPARE(section.screen->statusColor(), PlaySettingsDesktopScreen::kStatusSaving);
    desk.answer(0, reply);
    QVERIFY(TestTasks::waitUntil([&] { return section.screen->statusText() == status; }));
    QCOMPARE(section.screen->statusColor(),
             kept ? PlaySettingsDesktopScreen::kStatusSaved : PlaySettingsDesktopScreen::kStatusFailed);
    QCOMPARE(section.snacks(), snacks);
    if (kept) {
        QCOMPARE(section.screen->playset(), PlaySettingsRules::withValue(before, PlaySetting::subtitleColor, QStringLiteral("#FFFF00")));
    } else {
        // Exactly the record shown before the change.
        QCOMPARE(section.screen->playset(), before);
        QVERIFY(section.screen->optionButton(PlaySetting::subtitleColor, 3)->isSelected());
        QVERIFY(!section.screen->optionButton(PlaySetting::subtitleColor, 1)->isSelected());
    }
}

void TestPlaySettingsScreen::savesOfOneSettingGoOneAtATime_data()
{
    QTest::addColumn<QList<int>>("clicks");        // colour options chosen one after another
    QTest::addColumn<bool>("firstAccepted");       // how the first save is answered
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("shown");            // the colour shown at the end

    QTest::newRow("the last choice follows the running save")
        << QList<int>{1, 2, 3} << true
        << QStringList{QStringLiteral("color_subtitle=#FFFF00"), QStringLiteral("color_subtitle=#00FF00")}
        << QStringLiteral("#00FF00");
    QTest::newRow("back to the earlier colour is still sent")
        << QList<int>{1, 0} << true
        << QStringList{QStringLiteral("color_subtitle=#FFFF00"), QStringLiteral("color_subtitle=#FFFFFF")}
        << QStringLiteral("#FFFFFF");
    QTest::newRow("back to the colour on its way sends nothing more")
        << QList<int>{1, 2, 1} << true << QStringList{QStringLiteral("color_subtitle=#FFFF00")} << QStringLiteral("#FFFF00");
    QTest::newRow("a refused save drops the waiting choice")
        << QList<int>{1, 2} << false << QStringList{QStringLiteral("color_subtitle=#FFFF00")} << QStringLiteral("#FFFFFF");
}

void TestPlaySettingsScreen::savesOfOneSettingGoOneAtATime()
{
    QFETCH(QList<int>, clicks);
    QFETCH(bool, firstAccepted);
    QFETCH(QStringList, sent);
    QFETCH(QString, shown);

    HeldSaves service(kDefaults);
    const ScriptedServer &server = service.server;
    SaveDesk &desk = *service.desk;
    PlaySection section(server.baseUrl(), kUser);
    QVERIFY(section.loaded());

    for (int option : clicks)
        section.click(PlaySetting::subtitleColor, option);
    const QString last = PlaySettingsRules::sections()[int(PlaySetting::subtitleColor)].options[clicks.last()].value;
    QCOMPARE(section.screen->playset().subtitleColor, last);
    QVERIFY(TestTasks::waitUntil([&] { return desk.arrived() == 1; }));
    QVERIFY(TestTasks::settle(1));
    QCOMPARE(desk.arrived(), 1); // nothing overtakes the running save

    desk.answer(0, Reply::json(200, firstAccepted ? R"({"status":true})" : R"({"status":false})"));
    if (sent.size() > 1) {
        QVERIFY(TestTasks::waitUntil([&] { return desk.arrived() == 2; }));
        QCOMPARE(section.screen->statusText(), QStringLiteral("در حال ذخیره..."));
        desk.answer(1, Reply::json(200, R"({"status":true})"));
    }
    QVERIFY(TestTasks::waitUntil([&] { return section.screen->statusText() != QStringLiteral("در حال ذخیره..."); }));
    QVERIFY(TestTasks::settle());
    QCOMPARE(sentSaves(server), sent);
    QCOMPARE(section.screen->playset().subtitleColor, shown);
    QCOMPARE(section.snacks().size(), firstAccepted ? 0 : 1);
}

void TestPlaySettingsScreen::everyFailureIsUndoneAndReported()
{
    // Two quick changes in different sections: both go at once; the first fails after the second
    // started and is still undone and reported, while the second keeps its value.
    HeldSaves service(kDefaults);
    const ScriptedServer &server = service.server;
    SaveDesk &desk = *service.desk;
    PlaySection section(server.baseUrl(), kUser);
    QVERIFY(section.loaded());

    section.click(PlaySetting::subtitleColor, 1);
    QVERIFY(TestTasks::waitUntil([&] { return desk.arrived() == 1; }));
    section.click(PlaySetting::subtitleSize, 3);
    QVERIFY(TestTasks::waitUntil([&] { return desk.arrived() == 2; }));
    QCOMPARE(sentSaves(server), (QStringList{QStringLiteral("color_subtitle=#FFFF00"), QStringLiteral("size_subtitle=65")}));

    desk.answer(0, Reply::json(500, "{}"));
    QVERIFY(TestTasks::waitUntil([&] { return section.screen->playset().subtitleColor == QStringLiteral("#FFFFFF"); }));
    QCOMPARE(section.screen->playset().subtitleSize, QStringLiteral("65"));
    QCOMPARE(section.snacks(), QStringList{QStringLiteral("خطا در ذخیره تنظیمات.")});
    QCOMPARE(section.screen->statusColor(), PlaySettingsDesktopScreen::kStatusFailed);

    desk.answer(1, Reply::json(200, R"({"status":true})"));
    QVERIFY(TestTasks::waitUntil([&] { return section.screen->statusText() == QStringLiteral("تنظیمات ذخیره شد."); }));
    QCOMPARE(section.chosen(), (QStringList{QStringLiteral("1080"), QStringLiteral("خیلی بزرگ"), QStringLiteral("سفید"),
                                            QStringLiteral("تیره کمرنگ")}));
}

void TestPlaySettingsScreen::sessionDecidesWhatShows_data()
{
    QTest::addColumn<std::optional<Session>>("given");
    QTest::addColumn<std::optional<Session>>("stored");
    QTest::addColumn<std::optional<Session>>("next");
    QTest::addColumn<QStringList>("loadsFor");   // the user ids the settings were asked for
    QTest::addColumn<bool>("signInShown");

    const Session expiring{42, QStringLiteral(" tok "), QStringLiteral("2030-01-01")};
    QTest::newRow("the given session") << std::optional(kUser) << std::optional(kOtherUser) << std::optional(kUser)
                                       << QStringList{QStringLiteral("42")} << false;
    QTest::newRow("the stored session without a given one")
        << std::optional<Session>() << std::optional(kOtherUser) << std::optional<Session>() << QStringList{QStringLiteral("77")}
        << false;
    QTest::newRow("no session anywhere") << std::optional<Session>() << std::optional<Session>()
                                         << std::optional<Session>() << QStringList() << true;
    QTest::newRow("signed out: the stored session is not looked at")
        << std::optional(kUser) << std::optional(kUser) << std::optional<Session>() << QStringList{QStringLiteral("42")}
        << true;
    QTest::newRow("another user loads again") << std::optional(kUser) << std::optional<Session>()
                                              << std::optional(kOtherUser)
                                              << QStringList{QStringLiteral("42"), QStringLiteral("77")} << false;
    QTest::newRow("a new expiry and padded token are the same session")
        << std::optional(kUser) << std::optional<Session>() << std::optional(expiring) << QStringList{QStringLiteral("42")}
        << false;
}

void TestPlaySettingsScreen::sessionDecidesWhatShows()
{
    QFETCH(std::optional<Session>, given);
    QFETCH(std::optional<Session>, stored);
    QFETCH(std::optional<Session>, next);
    QFETCH(QStringList, loadsFor);
    QFETCH(bool, signInShown);

    if (stored) {
        PersistedState state;
        state.session = stored;
        PersistedStateStore().saveNow(state);
    }
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), {Reply::json(200, kDefaults)});
    PlaySection section(server.baseUrl(), given);
    QVERIFY(section.loaded());
    // Another base alone changes nothing.
    section.screen->setContext(section.context(server.baseUrl() + QStringLiteral("/"), given));
    section.screen->setContext(section.context(server.baseUrl(), next));
    QVERIFY(section.loaded());
    QVERIFY(TestTasks::settle());

    QStringList asked;
    for (const auto &request : server.requestsTo(QStringLiteral("/getPlaySet")))
        asked.append(request.queryValue(QStringLiteral("userID")));
    QCOMPARE(asked, loadsFor);
    QCOMPARE(section.screen->needsLogin(), signInShown);
    QCOMPARE(section.stateMessage(), signInShown ? kSignInText : QString());
    if (signInShown) {
        QTest::mouseClick(section.stateAction(), Qt::LeftButton);
        QCOMPARE(section.loginRequests, 1);
    } else {
        QVERIFY(section.screen->optionButton(PlaySetting::quality, 0)->isVisible());
    }
}

void TestPlaySettingsScreen::answersForAnEarlierSessionAreDropped()
{
    HeldSaves service(kDefaults);
    const ScriptedServer &server = service.server;
    SaveDesk &desk = *service.desk;
    {
        PlaySection section(server.baseUrl(), kUser);
        QVERIFY(section.loaded());
        section.click(PlaySetting::quality, 1);
        QVERIFY(TestTasks::waitUntil([&] { return desk.arrived() == 1; }));
        // Another user while the save runs: the screen starts over for them.
        section.screen->setContext(section.context(server.baseUrl(), kOtherUser));
        QVERIFY(section.loaded());
        QCOMPARE(section.screen->playset(), PlaysetState());
        desk.answer(0, Reply::json(500, "{}"));
        QVERIFY(TestTasks::settle());
        QCOMPARE(section.snacks(), QStringList());
        QCOMPARE(section.screen->statusText(), QStringLiteral("هر تغییر به\u200Cصورت خودکار ذخیره می\u200Cشود."));

        // A save whose screen is gone before the answer.
        section.click(PlaySetting::quality, 2);
        QVERIFY(TestTasks::waitUntil([&] { return desk.arrived() == 2; }));
        delete section.screen;
    }
    desk.answer(1, Reply::json(500, "{}"));
    QVERIFY(TestTasks::settle());
}

void TestPlaySettingsScreen::loadFailureOffersRetry()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"),
                  {Reply::json(400, "{}"), Reply::json(200, kDefaults)});
    PlaySection section(server.baseUrl(), kUser, 400);
    QVERIFY(section.loaded());
    QCOMPARE(section.stateMessage(), QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید."));
    QAbstractButton *retry = section.stateAction();
    QVERIFY(retry);
    QCOMPARE(retry->text(), QStringLiteral("تلاش دوباره"));
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(TestTasks::waitUntil([&] { return section.screen->optionButton(PlaySetting::quality, 0)->isVisible(); }));
    QCOMPARE(section.stateMessage(), QString());
    // The column at a narrow width keeps its 320 px.
    QCOMPARE(section.screen->column()->width(), 320);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestPlaySettingsScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_play_settings_screen.moc"
