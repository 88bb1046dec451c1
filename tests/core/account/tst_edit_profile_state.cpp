/*
 * Tests the state behind the profile section: loading the profile, saving it and changing the
 * password. The fixture scripts a /profile reply before the state exists, and open() then makes
 * the state and waits for the first load. After that a test writes into the form directly, runs a
 * save to its end and compares the message, its tone and the requests the server saw. The profile
 * and password forms live in one state but keep separate messages and tones. Signal spies are
 * attached after open(), so the first load is not counted.
 */
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "edit_profile_fixtures.h"
#include "features/account/edit_profile_desktop_screen_state.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"

#include <QSignalSpy>
#include <QtTest>

using Reply = ScriptedServer::Reply;
using TestTasks::waitUntil;
using Tab = EditProfileDesktopScreenState::Tab;
using Tone = EditProfileDesktopScreenState::Tone;

// Lets the Tone column of saveOutcomes travel through QVariant. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(EditProfileDesktopScreenState::Tone)

namespace {

using namespace EditProfileFixtures;

// The profile section's state against the loopback server, on the manual clock.
struct Fixture
{
    // Members are destroyed in reverse order, so the state goes first, while the api it was given
    // a pointer to and the server are still there.
    ManualScheduler clock;
    ScriptedServer server;
    DesktopApiService api;
    std::unique_ptr<EditProfileDesktopScreenState> state;

    // The reply is scripted before a state can ask for it. A test that needs other replies scripts
    // /profile again before open().
    explicit Fixture(QByteArray profile = kProfile) { server.script("GET", "/profile", {Reply::json(200, profile)}); }
    // The method is const, which makes &api a pointer to const, while the parameters want a
    // mutable one; hence the cast. Passing std::nullopt gives the parameters of a signed-out user.
    EditProfileStateParams params(std::optional<Session> session = kUser) const
    {
        return EditProfileStateParams{server.baseUrl(), const_cast<DesktopApiService *>(&api), std::move(session)};
    }
    // Makes the state and waits for its first load.
    bool open(std::optional<Session> session = kUser)
    {
        state = std::make_unique<EditProfileDesktopScreenState>(params(std::move(session)));
        state->start();
        // Waits for the end of loading, not for success: a load that failed also gives true, and
        // loadFailures depends on that.
        return waitUntil([&] { return !state->isLoading(); });
    }
    // The qualified name is required, because this member hides the function of the same name in
    // EditProfileFixtures.
    boost::json::object lastBody(const QString &path) const { return EditProfileFixtures::lastBody(server, path); }
};

} // namespace

class TestEditProfileState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsTheProfile_data() { EditProfileFixtures::addGenderRows(); }
    void loadsTheProfile()
    {
        QFETCH(QByteArray, gender);
        QFETCH(QString, expected);
        // The gender is pasted into the JSON unescaped, so a row may only hold text that is valid
        // inside a JSON string.
        Fixture f("{\"first_name\":\"سارا\",\"gender\":\"" + gender + "\",\"email\":\"a@b.co\"}");
        QVERIFY(f.open());
        QSignalSpy replaced(f.state.get(), &EditProfileDesktopScreenState::formReplaced);
        QCOMPARE(f.state->form.firstName, QStringLiteral("سارا"));
        QCOMPARE(f.state->form.email, QStringLiteral("a@b.co"));
        QCOMPARE(f.state->gender(), expected);
        // Saving with no gender chosen sends an empty one.
        f.server.script("POST", "/editProfile", {Reply::json(200, R"({"status":true})")});
        // The gender goes back as the load understood it, so the same expected value serves for
        // both directions.
        TestTasks::run(f.state->saveProfile());
        QCOMPARE(QString::fromStdString(std::string(f.lastBody("/editProfile").at("gender").as_string())), expected);
        // A save leaves the texts as typed.
        QCOMPARE(replaced.size(), 0);
    }

    // A load replaces the five profile texts (what was typed included), keeps the passwords and
    // the tab, and clears both messages.
    void aLoadReplacesTheProfileTexts()
    {
        Fixture f;
        // Takes the place of the fixture's reply: the first load gets the first of these, the
        // bootstrap below gets the second.
        f.server.script("GET", "/profile",
                        {Reply::json(200, R"({"first_name":"سارا","email":"a@b.co"})"),
                         Reply::json(200, R"({"first_name":"نو","email":"c@d.co"})")});
        QVERIFY(f.open());
        f.state->setTab(Tab::password);
        f.state->form.firstName = QStringLiteral("تایپ شده");
        // Three characters are too few, so savePassword fails its own check and leaves a message
        // for the load to clear.
        f.state->form.password = QStringLiteral("123");
        TestTasks::run(f.state->savePassword());
        QVERIFY(f.state->passwordMessage());
        QSignalSpy replaced(f.state.get(), &EditProfileDesktopScreenState::formReplaced);
        TestTasks::run(f.state->bootstrap());
        // One load emits formReplaced once, however many texts it changes.
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(f.state->form.firstName, QStringLiteral("نو"));
        QCOMPARE(f.state->form.email, QStringLiteral("c@d.co"));
        QCOMPARE(f.state->form.password, QStringLiteral("123"));
        QCOMPARE(f.state->tab(), Tab::password);
        QVERIFY(!f.state->passwordMessage());
    }

    void loadFailures_data() { EditProfileFixtures::addLoadFailureRows(); }
    void loadFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        Fixture f;
        // The failing reply comes first and a good one follows, so the second load can show that
        // the error goes away again.
        f.server.script("GET", "/profile", {Reply::json(status, body), Reply::json(200, R"({"first_name":"x"})")});
        QVERIFY(f.open());
        QCOMPARE(f.state->loadError(), std::optional<QString>(message));
        TestTasks::run(f.state->bootstrap());
        QVERIFY(!f.state->isLoading());
        QVERIFY(!f.state->loadError());
        // The name from the second reply proves that the reload took in its data and did not
        // merely drop the error.
        QCOMPARE(f.state->form.firstName, QStringLiteral("x"));
    }

    void emailRules_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        // Blank counts as missing and gets a message of its own; the other rows share the one
        // about the format.
        QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("ایمیل را وارد کنید.");
        QTest::newRow("two at signs") << QStringLiteral("a@b@c.co") << QStringLiteral("فرمت ایمیل صحیح نیست.");
        QTest::newRow("no dot") << QStringLiteral("a@bco") << QStringLiteral("فرمت ایمیل صحیح نیست.");
        QTest::newRow("nothing before") << QStringLiteral("@b.co") << QStringLiteral("فرمت ایمیل صحیح نیست.");
        // One at sign, text before it and a dot after it, yet refused because nothing stands
        // between the at sign and the dot.
        QTest::newRow("leading dot") << QStringLiteral("a@.co") << QStringLiteral("فرمت ایمیل صحیح نیست.");
    }
    void emailRules()
    {
        QFETCH(QString, email);
        QFETCH(QString, message);
        Fixture f;
        QVERIFY(f.open());
        f.state->form.email = email;
        TestTasks::run(f.state->saveProfile());
        QCOMPARE(f.state->profileMessage(), std::optional<QString>(message));
        QCOMPARE(f.state->profileMessageTone(), Tone::failure);
        // A refused address must not leave the form marked as saving.
        QVERIFY(!f.state->isSaving());
        QCOMPARE(f.server.count("/editProfile"), 0);
    }

    void saveOutcomes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("accepted, no message")
            << QByteArray(R"({"status":true})") << QStringLiteral("اطلاعات با موفقیت بروزرسانی شد.") << Tone::success;
        QTest::newRow("refused, no message")
            << QByteArray(R"({"status":false})") << QStringLiteral("خطا در ذخیره اطلاعات پروفایل.") << Tone::failure;
        // A refusal reads as one even when its words would look like a success.
        QTest::newRow("refused with a message") << QByteArray(R"({"status":false,"message":"ذخیره موفق نبود"})")
                                                << QStringLiteral("ذخیره موفق نبود") << Tone::failure;
        // The server's own words for an accepted save, without "موفق" in them, still read as success.
        QTest::newRow("accepted in other words") << QByteArray(R"({"status":true,"message":"اطلاعات ذخیره شد"})")
                                                 << QStringLiteral("اطلاعات ذخیره شد") << Tone::success;
        // The status says accepted, yet the tone is failure. The word for "unsuccessful" contains
        // the word for "successful", so a plain search for the latter would read this row the
        // wrong way.
        QTest::newRow("ناموفق") << QByteArray(R"({"status":true,"message":"عملیات ناموفق"})")
                                << QStringLiteral("عملیات ناموفق") << Tone::failure;
        // The empty reply is a marker: saveOutcomes turns it into a 404, which takes the path of a
        // failed request instead of an answered one.
        QTest::newRow("thrown") << QByteArray()
                                << QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.")
                                << Tone::failure;
    }
    void saveOutcomes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(Tone, tone);
        Fixture f;
        f.server.script("POST", "/editProfile", {reply.isEmpty() ? Reply::json(404, "{}") : Reply::json(200, reply)});
        QVERIFY(f.open());
        // The spaces around the address and the display name must be gone from the request body
        // but still be in the form afterwards.
        f.state->form.email = QStringLiteral("  new@b.co  ");
        f.state->form.displayName = QStringLiteral(" نام تازه ");
        f.state->setGender(QStringLiteral("female"));
        TestTasks::run(f.state->saveProfile());
        QCOMPARE(f.state->profileMessage(), std::optional<QString>(message));
        QCOMPARE(f.state->profileMessageTone(), tone);
        QVERIFY(!f.state->isSaving());
        const auto body = f.lastBody("/editProfile");
        QVERIFY(body.at("email") == "new@b.co");
        QVERIFY(body.at("display_name") == "نام تازه");
        QVERIFY(body.at("gender") == "female");
        // The texts stay as typed; nothing reloads.
        QCOMPARE(f.state->form.email, QStringLiteral("  new@b.co  "));
        // The one request is the first load; a save does not fetch the profile again.
        QCOMPARE(f.server.count("/profile"), 1);
    }

    // While a save runs its message reads as under way; the other form is free.
    void whileSaving()
    {
        Fixture f;
        Reply slow = Reply::json(200, R"({"status":true})");
        // Real time, not the manual clock: the answer is held for 300 ms so that the checks below
        // run while the save is open.
        slow.delayBeforeHead = std::chrono::milliseconds(300);
        f.server.script("POST", "/editProfile", {slow});
        QVERIFY(f.open());
        // Returns without waiting for the save. The checks that follow do not wait either, so the
        // flag and the pending message must be set before the save first pauses.
        Detached::run(f.state.get(), f.state->saveProfile());
        QVERIFY(f.state->isSavingProfile());
        QVERIFY(!f.state->isSavingPassword());
        QCOMPARE(f.state->profileMessage(), std::optional<QString>(QStringLiteral("در حال ذخیره...")));
        QCOMPARE(f.state->profileMessageTone(), Tone::pending);
        // A second save while the first runs sends nothing.
        TestTasks::run(f.state->saveProfile());
        // Waits for the first save; the count of 1 then shows that the second call neither sent
        // nor queued a request.
        WAIT_FOR(!f.state->isSaving());
        QCOMPARE(f.server.count("/editProfile"), 1);
        QCOMPARE(f.state->profileMessageTone(), Tone::success);
    }

    void passwordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("message");
        // The repeat is only spaces and so empty once trimmed. It also differs from the password,
        // so this row shows that the check for missing fields comes before the comparison.
        QTest::newRow("empty repeat") << "123456"
                                      << "  " << QStringLiteral("هر دو فیلد رمز عبور را تکمیل کنید.");
        // Seven characters as typed but five after trimming, and the trimmed length is what
        // counts. The repeat matches, so only the length can be at fault.
        QTest::newRow("five") << " 12345 "
                              << "12345" << QStringLiteral("رمز عبور باید حداقل ۶ کاراکتر باشد.");
        QTest::newRow("differ") << "123456"
                                << "1234567" << QStringLiteral("تکرار رمز عبور با رمز عبور جدید یکسان نیست.");
        // Equal lengths make sure that the contents are compared.
        QTest::newRow("differ, same length")
            << "123456"
            << "654321" << QStringLiteral("تکرار رمز عبور با رمز عبور جدید یکسان نیست.");
    }
    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, message);
        Fixture f;
        QVERIFY(f.open());
        f.state->form.password = password;
        f.state->form.repeat = repeat;
        TestTasks::run(f.state->savePassword());
        QCOMPARE(f.state->passwordMessage(), std::optional<QString>(message));
        QCOMPARE(f.state->passwordMessageTone(), Tone::failure);
        QCOMPARE(f.server.count("/changeProfilePassword"), 0);
    }

    void passwordOutcomes()
    {
        Fixture f;
        // Refused first, then accepted, so the same typed passwords can be sent twice.
        f.server.script("POST", "/changeProfilePassword",
                        {Reply::json(200, R"({"status":false})"), Reply::json(200, R"({"status":true})")});
        QVERIFY(f.open());
        f.state->setTab(Tab::password);
        f.state->form.password = QStringLiteral(" 123456 ");
        f.state->form.repeat = QStringLiteral("123456");
        QSignalSpy replaced(f.state.get(), &EditProfileDesktopScreenState::formReplaced);
        TestTasks::run(f.state->savePassword());
        QCOMPARE(f.state->passwordMessage(), std::optional<QString>(QStringLiteral("خطا در تغییر رمز عبور.")));
        QCOMPARE(f.state->passwordMessageTone(), Tone::failure);
        // A refusal leaves the fields as typed, spaces included, and emits no formReplaced. The
        // accepted save below empties both fields and emits it once.
        QCOMPARE(f.state->form.password, QStringLiteral(" 123456 "));
        QCOMPARE(replaced.size(), 0);
        QVERIFY(f.lastBody("/changeProfilePassword").at("password") == "123456");
        TestTasks::run(f.state->savePassword());
        QCOMPARE(f.state->passwordMessage(), std::optional<QString>(QStringLiteral("رمز عبور با موفقیت تغییر کرد.")));
        QCOMPARE(f.state->passwordMessageTone(), Tone::success);
        QCOMPARE(f.state->form.password, QString());
        QCOMPARE(f.state->form.repeat, QString());
        QCOMPARE(replaced.size(), 1);
        // Switching tabs keeps each form's message.
        f.state->setTab(Tab::profile);
        f.state->setTab(Tab::password);
        QCOMPARE(f.state->passwordMessage(), std::optional<QString>(QStringLiteral("رمز عبور با موفقیت تغییر کرد.")));
    }

    void reloadsOnlyOnAnotherBaseUserOrToken()
    {
        Fixture f;
        QVERIFY(f.open());
        // Same user and token, only the third session value differs. With the spaces put around
        // the base address below, this must still count as unchanged.
        EditProfileStateParams same = f.params(Session{kUser.userId, kUser.sessionToken, QStringLiteral("2030-01-01")});
        same.apiBase = QStringLiteral("  ") + same.apiBase + QStringLiteral(" ");
        f.state->setParams(same);
        // Gives an unwanted reload time to show up before the count is compared.
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/profile"), 1);
        f.state->setParams(f.params(Session{kUser.userId, QStringLiteral("tok-b"), std::nullopt}));
        // Both conditions are needed: the count can reach 2 while the load is still running, and
        // isLoading alone could be false before it has begun.
        WAIT_FOR(f.server.count("/profile") == 2 && !f.state->isLoading());
        // The reload must carry the new token, not the one the state was opened with.
        QCOMPARE(f.server.requestsTo("/profile").last().header("x-qz-session"), QByteArray("tok-b"));
    }

    void signedOut()
    {
        Fixture f;
        // Without a session open() still succeeds, since nothing is left loading.
        QVERIFY(f.open(std::nullopt));
        QSignalSpy logins(f.state.get(), &EditProfileDesktopScreenState::loginRequired);
        QVERIFY(!f.state->hasSession());
        TestTasks::run(f.state->saveProfile());
        TestTasks::run(f.state->savePassword());
        // Each save asks for a login once and sets no message, although the form was never checked
        // by the user.
        QCOMPARE(logins.size(), 2);
        QVERIFY(!f.state->profileMessage() && !f.state->passwordMessage());
        // Covers the first load as well: signed out, not even /profile is requested.
        QCOMPARE(f.server.requests().size(), 0);
    }
};

// The state is tested without its view, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestEditProfileState)
#include "tst_edit_profile_state.moc"
