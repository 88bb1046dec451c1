/*
 * Runs the section against a scripted server and reads the result from its widgets, found by
 * object name and by label. A test scripts its replies before the step that makes the section
 * load, then waits with settled() and compares the chosen labels, the status line or the state
 * view. PlaySection holds these lookups, so the tests speak of settings and option indexes instead
 * of buttons. The test class gives each run fresh HTTP options and its own TestHome, and main()
 * applies the theme before any of it starts.
 */
#include "ui/theme/app_theme.h"
#include "core/network/http_client.h"
#include "features/account/views/play_settings_desktop_screen.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "section_window.h"
#include "test_home.h"
#include "ui/browse_painted.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "settle.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

// The play settings section as the user sees it: the options shown as chosen, a click that saves
// and the status line and message that follow, the sign-in and error views and their buttons.
// What the saves do is the state's (tst_play_settings_state).
namespace {

using Reply = ScriptedServer::Reply;
using PlaySetting = PlaySettingsRules::PlaySetting;

const Session kUser{42, QStringLiteral("tok"), std::nullopt};
// The j delimiter is needed: the value ending in 0.5)" contains the very characters that would
// close a plain raw string.
const QByteArray kDefaults =
    R"j({"status":true,"data":{"playset":{"quality":"0","size_subtitle":"28.96","color_subtitle":"#FFFFFF","bg_subtitle":"rgba(0, 0, 0, 0.5)"}}})j";
// The leading blank belongs to the mark. option() and chosen() both match on this exact suffix.
const QString kCheck = QStringLiteral(" \u2713");

// The section in a window of its own (with the window's message bar).
struct PlaySection : SectionWindow<PlaySettingsDesktopScreen>
{
    PlaySection(const QString &apiBase, std::optional<Session> session, int width = 1100)
        : SectionWindow(apiBase, std::move(session), QSize(width, 900))
    { }

    // True as soon as loading is over, however it ended: the signed-out and failed cases pass here
    // too, so a test must still check which view shows.
    bool settled() const
    {
        return TestTasks::waitUntil([&] { return !screen->state().loading(); });
    }
    // The option button that shows an option's label (with its check mark when chosen).
    QAbstractButton *option(PlaySetting setting, int index) const
    {
        // The setting's number is used as an index, so the enum and sections() have to keep the
        // same order.
        const QString label = PlaySettingsRules::sections()[int(setting)].options[index].label;
        // Compares the whole text, with and without the mark, so a label that is merely part of
        // another one can't match. Hidden buttons are found as well, which lets tests poll
        // isVisible() on an option while a state view is up.
        for (auto *button : screen->findChildren<QAbstractButton *>(QStringLiteral("playSettingsOption")))
            if (button->text() == label || button->text() == label + kCheck)
                return button;
        return nullptr;
    }
    // The labels shown as chosen, one per section ("" where none is).
    QStringList chosen() const
    {
        QStringList out;
        for (const auto &section : PlaySettingsRules::sections()) {
            QString label;
            // Reads the choice from the button text, not from the state. Each label needs its
            // button here, as option() is used without a null check.
            for (int i = 0; i < section.options.size(); ++i)
                if (option(section.setting, i)->text().endsWith(kCheck))
                    label = section.options[i].label;
            // Appended even when empty, so that int(setting) remains a valid index into the
            // result.
            out.append(label);
        }
        return out;
    }
    // A failed QVERIFY leaves this helper but not the calling test.
    void click(PlaySetting setting, int index) const
    {
        QAbstractButton *button = option(setting, index);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    QString status() const
    {
        return screen->findChild<BrowseParts::OneLineText *>(QStringLiteral("playSettingsStatus"))->text();
    }
    // The message of the state view shown (sign-in or error), empty when the settings show.
    QString stateMessage() const
    {
        // Several labels can carry this name, so the visible one decides. Being inside a hidden
        // view makes a label invisible too.
        for (QLabel *label : screen->findChildren<QLabel *>(QStringLiteral("stateMessage")))
            if (label->isVisible())
                return label->text();
        return QString();
    }
    // The button that goes with stateMessage(), or null when no state view shows one.
    QAbstractButton *stateAction() const
    {
        for (auto *button : screen->findChildren<QAbstractButton *>(QStringLiteral("stateAction")))
            if (button->isVisible())
                return button;
        return nullptr;
    }
};

} // namespace

// Lets Reply be a test data column, for addColumn and QFETCH. It has to stand outside any
// namespace and before the first use.
Q_DECLARE_METATYPE(ScriptedServer::Reply)

class TestPlaySettingsScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Motion::setDurationScale(0); }
    // Runs before every test function and every data row, so options or saved files from one run
    // don't reach the next.
    void init()
    {
        HttpClient::setDefaultOptions(HttpClient::Options());
        m_home = std::make_unique<TestHome>();
    }
    // Dropping the old home here matters: the assignment in init() builds the new one first, and
    // two would otherwise exist at once.
    void cleanup() { m_home.reset(); }

    void aClickShowsTheChoiceAndItsOutcome_data();
    void aClickShowsTheChoiceAndItsOutcome();
    void signInViewAsksTheNavigator();
    void loadFailureOffersRetry();
    void shownAgainShowsWhatWasSavedSince_data();
    void shownAgainShowsWhatWasSavedSince();

private:
    std::unique_ptr<TestHome> m_home;
};

// One row for each way a save can end. Yellow stays when it is accepted; otherwise the colour goes
// back to white and a message appears besides the status line.
void TestPlaySettingsScreen::aClickShowsTheChoiceAndItsOutcome_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("colourShown");
    QTest::addColumn<QStringList>("snacks");

    QTest::newRow("accepted") << Reply::json(200, R"({"status":true})") << QStringLiteral("تنظیمات ذخیره شد.")
                              << QStringLiteral("زرد") << QStringList();
    // A refusal arrives with status 200 and false in the body, and is worded differently from the
    // 500 in the next row.
    QTest::newRow("refused") << Reply::json(200, R"({"status":false})") << QStringLiteral("ذخیره ناموفق بود.")
                             << QStringLiteral("سفید") << QStringList{QStringLiteral("ذخیره تنظیمات ناموفق بود.")};
    QTest::newRow("server error") << Reply::json(500, "{}") << QStringLiteral("خطا در ذخیره تنظیمات.")
                                  << QStringLiteral("سفید") << QStringList{QStringLiteral("خطا در ذخیره تنظیمات.")};
}

void TestPlaySettingsScreen::aClickShowsTheChoiceAndItsOutcome()
{
    QFETCH(Reply, reply);
    QFETCH(QString, status);
    QFETCH(QString, colourShown);
    QFETCH(QStringList, snacks);

    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), {Reply::json(200, kDefaults)});
    server.script(QStringLiteral("POST"), QStringLiteral("/SavePlaysetByKey"), {reply});
    PlaySection section(server.baseUrl(), kUser);
    QVERIFY(section.settled());
    // What kDefaults turns into, in the order of sections(): "0" shows as 1080, "28.96" as the
    // medium size, "#FFFFFF" as white.
    QCOMPARE(section.chosen(),
             (QStringList{QStringLiteral("1080"), QStringLiteral("متوسط"), QStringLiteral("سفید"),
                          QStringLiteral("تیره کمرنگ")}));
    QCOMPARE(section.status(), QStringLiteral("هر تغییر به\u200Cصورت خودکار ذخیره می\u200Cشود."));

    // Index 1 of the colours is yellow, a change from the white loaded above.
    section.click(PlaySetting::subtitleColor, 1);
    // The choice shows at once, with its check mark, while the save is on its way.
    QCOMPARE(section.option(PlaySetting::subtitleColor, 1)->text(), QStringLiteral("زرد") + kCheck);
    QCOMPARE(section.status(), QStringLiteral("در حال ذخیره..."));
    // The status text is the one thing waited for. The colour and the messages are read right
    // after it, so they must be in place by the time it changes.
    WAIT_FOR(section.status() == status);
    QCOMPARE(section.chosen()[int(PlaySetting::subtitleColor)], colourShown);
    QCOMPARE(section.snacks(), snacks);
}

// Without a session the section sends nothing and its button asks the navigator for a login. A
// session set later brings the settings without building a new section.
void TestPlaySettingsScreen::signInViewAsksTheNavigator()
{
    ScriptedServer server;
    PlaySection section(server.baseUrl(), std::nullopt);
    QVERIFY(section.settled());
    QCOMPARE(section.stateMessage(), QStringLiteral("برای دسترسی به تنظیمات پخش، ابتدا وارد حساب شوید."));
    QAbstractButton *signIn = section.stateAction();
    QVERIFY(signIn);
    QCOMPARE(signIn->text(), QStringLiteral("ورود به حساب"));
    QTest::mouseClick(signIn, Qt::LeftButton);
    QCOMPARE(section.loginRequests, 1);
    // Checked before the reply is scripted and the session is set, as from then on a request is
    // expected.
    QCOMPARE(server.requests().size(), 0);

    // A session from the host shows the settings.
    server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), {Reply::json(200, kDefaults)});
    section.screen->setContext(section.context(server.baseUrl(), kUser));
    WAIT_FOR(section.option(PlaySetting::quality, 0)->isVisible());
    QCOMPARE(section.stateMessage(), QString());
}

void TestPlaySettingsScreen::loadFailureOffersRetry()
{
    ScriptedServer server;
    // The replies are used in order: the 400 fails the first load, and the second one answers the
    // retry.
    server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"),
                  {Reply::json(400, "{}"), Reply::json(200, kDefaults)});
    PlaySection section(server.baseUrl(), kUser, 400);
    QVERIFY(section.settled());
    QCOMPARE(section.stateMessage(), QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید."));
    QAbstractButton *retry = section.stateAction();
    QVERIFY(retry);
    QCOMPARE(retry->text(), QStringLiteral("تلاش دوباره"));
    QTest::mouseClick(retry, Qt::LeftButton);
    WAIT_FOR(section.option(PlaySetting::quality, 0)->isVisible());
    QCOMPARE(section.stateMessage(), QString());
    // The column at a narrow width keeps its 320 px.
    QCOMPARE(section.screen->findChild<QWidget *>(QStringLiteral("playSettingsColumn"))->width(), 320);
}

void TestPlaySettingsScreen::shownAgainShowsWhatWasSavedSince_data()
{
    QTest::addColumn<QList<Reply>>("later");
    QTest::addColumn<QStringList>("shown");
    // Differs from the list below in two places, size and colour, which are the two values the
    // first row's reply changes.
    const QStringList saved{QStringLiteral("1080"), QStringLiteral("بزرگ"), QStringLiteral("زرد"),
                            QStringLiteral("تیره کمرنگ")};
    const QStringList before{QStringLiteral("1080"), QStringLiteral("متوسط"), QStringLiteral("سفید"),
                             QStringLiteral("تیره کمرنگ")};
    // "45" stands for the large size and "#FFFF00" for yellow. Quality and background are the same
    // as in kDefaults.
    QTest::newRow("saved by the player") << QList<Reply>{Reply::json(200, R"j({"status":true,"data":{"playset":{
        "quality":"0","size_subtitle":"45","color_subtitle":"#FFFF00","bg_subtitle":"rgba(0, 0, 0, 0.5)"}}})j")}
                                         << saved;
    // A failed read leaves what showed, without the error view.
    QTest::newRow("read fails") << QList<Reply>{Reply::json(500, "{}")} << before;
}

void TestPlaySettingsScreen::shownAgainShowsWhatWasSavedSince()
{
    QFETCH(QList<Reply>, later);
    QFETCH(QStringList, shown);
    ScriptedServer server;
    // The defaults answer the first load, and the row's own reply answers the read made when the
    // section is shown again.
    QList<Reply> replies{Reply::json(200, kDefaults)};
    replies.append(later);
    server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), replies);
    PlaySection section(server.baseUrl(), kUser);
    QVERIFY(section.settled());
    QCOMPARE(section.chosen()[int(PlaySetting::subtitleColor)], QStringLiteral("سفید"));

    // The shell shows another section while the player saves, then this one again.
    section.screen->hide();
    section.screen->show();
    // The count rises when the request reaches the server, which is before the section has dealt
    // with the reply.
    WAIT_FOR(server.count(QStringLiteral("/getPlaySet")) == 2);
    // Where the read fails nothing visible changes, so there is no condition to wait for; settling
    // covers both rows.
    QVERIFY(TestTasks::settle());
    QCOMPARE(section.chosen(), shown);
    QCOMPARE(section.stateMessage(), QString());
    QVERIFY(section.option(PlaySetting::quality, 0)->isVisible());
}

// Written out because the theme is applied to the application object before the tests run. The
// result of qExec is the exit code, which is nonzero when a test fails.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestPlaySettingsScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_play_settings_screen.moc"
