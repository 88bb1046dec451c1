/*
 * Tests the profile editing screen through its fields, buttons and message labels, and through the
 * request bodies a scripted server records. A test builds a Fixture, scripts the replies it needs,
 * and only then calls open, which creates the screen and waits for the profile to load. After
 * that, save clicks a form's button and waits until no save is running, and the outcome is read
 * from the form's label. The profile form and the password form sit on two tabs of one screen and
 * share one state object.
 */
#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "edit_profile_fixtures.h"
#include "ui/panel/panel_buttons.h"
#include "features/account/views/panel_fields.h"
#include "ui/state_view.h"
#include "features/account/edit_profile_desktop_screen_state.h"
#include "features/account/views/edit_profile_desktop_screen.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ui/motion.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using Reply = ScriptedServer::Reply;
using TestTasks::waitUntil;
using namespace std::chrono_literals;

namespace {

using namespace EditProfileFixtures;

// The window owns the screen and deletes it. The server and the API service are declared before
// the window, so they outlive both.
struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    EditProfileDesktopScreen *screen = nullptr;
    RecordingNavigator nav;
    // A reference to the navigator's own counter, so reading it gives the current number of
    // sign-in requests.
    int &logins = nav.loginRequests;

    // The profile route is scripted at construction, so a plain Fixture can be opened straight
    // away. A test that wants other answers scripts the route again before open.
    explicit Fixture(QByteArray profile = kProfile) { server.script("GET", "/profile", {Reply::json(200, profile)}); }
    // Passing std::nullopt opens the screen signed out; there is then no profile load to wait for.
    void open(std::optional<Session> session = kUser)
    {
        // The screen is created here and not in the constructor, which leaves room to script
        // routes or set the layout direction before it exists.
        screen = new EditProfileDesktopScreen(EditProfileParams{ScreenContext{server.baseUrl(), &api, session, &nav}},
                                              &window);
        window.resize(1100, 800);
        screen->resize(1100, 800);
        window.show();
        // A failed check returns from open only. The calling test is marked as failed but carries
        // on.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (session)
            WAIT_FOR(!state().isLoading());
    }
    // Usable only after open, since screen is null until then; the same goes for the lookups
    // below.
    EditProfileDesktopScreenState &state() const { return screen->state(); }
    // The form's fields and buttons, by the names the screen gives them.
    PanelTextField *field(const QString &name) const { return screen->findChild<PanelTextField *>(name); }
    PanelActionButton *button(const QString &name) const { return screen->findChild<PanelActionButton *>(name); }
    QLabel *label(const QString &name) const { return screen->findChild<QLabel *>(name); }
    // The colour a message label is drawn in.
    static QRgb colorOf(QLabel *label) { return label->palette().color(QPalette::WindowText).rgba(); }
    // Clicks a save button and waits for its save to end.
    bool save(const QString &name)
    {
        button(name)->click();
        // True says only that no save is running, not that it was accepted. Input the form itself
        // refuses starts no save, so the wait ends at once.
        return waitUntil([&] { return !state().isSaving(); });
    }
    // The qualified name is needed: inside the struct a plain lastBody would find this member and
    // not the fixture function.
    boost::json::object lastBody(const QString &path) const { return EditProfileFixtures::lastBody(server, path); }
};

} // namespace

class TestEditProfileScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // With durations scaled to zero, checks of visibility and position do not catch a widget
        // halfway through a transition.
        Motion::setDurationScale(0);
    }

    void loadsTheProfile_data() { EditProfileFixtures::addGenderRows(); }
    void loadsTheProfile()
    {
        QFETCH(QByteArray, gender);
        QFETCH(QString, expected);
        // The row's bytes are pasted between the quotes of a JSON string, so they must be valid
        // there without further escaping.
        Fixture f("{\"first_name\":\"سارا\",\"gender\":\"" + gender + "\",\"email\":\"a@b.co\"}");
        f.open();
        // The loaded texts come into their fields.
        QCOMPARE(f.field(QStringLiteral("profileFirstName"))->text(), QStringLiteral("سارا"));
        QCOMPARE(f.field(QStringLiteral("profileEmail"))->text(), QStringLiteral("a@b.co"));
        QCOMPARE(f.state().gender(), expected);
        // Saving with no gender chosen sends an empty one; what is typed is what is sent.
        f.server.script("POST", "/editProfile",
                        {Reply::json(200, R"({"status":true})"), Reply::json(200, R"({"status":true})")});
        // Two replies are scripted above because the test saves twice, first with the gender as
        // loaded and then with a chosen one.
        f.field(QStringLiteral("profileLastName"))->setText(QStringLiteral("تازه"));
        QVERIFY(f.save(QStringLiteral("profileSave")));
        // The untouched gender goes back in the same form the state gave it after loading, not
        // necessarily as the server first sent it.
        QCOMPARE(QString::fromStdString(std::string(f.lastBody("/editProfile").at("gender").as_string())), expected);
        QVERIFY(f.lastBody("/editProfile").at("last_name") == "تازه");
        // A gender box chooses the gender sent.
        QTest::mouseClick(f.screen->findChild<QAbstractButton *>(QStringLiteral("genderFemale")), Qt::LeftButton);
        QCOMPARE(f.state().gender(), QStringLiteral("female"));
        // lastBody looks at the latest request, so this save must end before its gender is read.
        QVERIFY(f.save(QStringLiteral("profileSave")));
        QVERIFY(f.lastBody("/editProfile").at("gender") == "female");
    }

    void loadFailures_data() { EditProfileFixtures::addLoadFailureRows(); }
    void loadFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        Fixture f;
        // The first reply is the row's failure; the second waits for the retry click and brings a
        // first name that can be recognised.
        f.server.script("GET", "/profile", {Reply::json(status, body), Reply::json(200, R"({"first_name":"x"})")});
        f.open();
        QCOMPARE(f.state().loadError(), std::optional<QString>(message));
        // A view put into a shown layout appears at the toolkit's next turn of the event loop,
        // which a busy machine may take after the load has ended.
        StateView *state = nullptr;
        // The lookup is repeated on each poll, so state is filled in as soon as the view exists,
        // and the wait goes on until it is also visible.
        WAIT_FOR((state = f.screen->findChild<StateView *>()) && state->isVisible());
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        // The loading flag could still be down just after the click. The old error being gone as
        // well shows that the retry took effect.
        WAIT_FOR(!f.state().isLoading() && !f.state().loadError());
        QCOMPARE(f.field(QStringLiteral("profileFirstName"))->text(), QStringLiteral("x"));
    }

    // A form's message is shown in its tone's colour: the form's own refusals and a refused save
    // in the error colour, an accepted save in the success colour.
    void profileMessageShown_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("reply"); // empty: the form's own check refuses the input
        QTest::addColumn<QString>("message");
        // QRgb is an unsigned int, which Qt already knows as a metatype, so this column needs no
        // declaration.
        QTest::addColumn<QRgb>("color");
        // Three spaces count as no address at all and get the message for a missing one, not the
        // one for a bad format.
        QTest::newRow("blank e-mail") << QStringLiteral("   ") << QByteArray() << QStringLiteral("ایمیل را وارد کنید.")
                                      << AppTheme::Colors::statusError;
        // The address has an @ but no dot after it, which is enough to be refused.
        QTest::newRow("bad e-mail") << QStringLiteral("a@bco") << QByteArray()
                                    << QStringLiteral("فرمت ایمیل صحیح نیست.") << AppTheme::Colors::statusError;
        // The server's own wording is shown in place of the built-in text, and the typed spaces
        // must still be in the field afterwards.
        QTest::newRow("accepted in other words")
            << QStringLiteral("  new@b.co  ") << QByteArray(R"({"status":true,"message":"اطلاعات ذخیره شد"})")
            << QStringLiteral("اطلاعات ذخیره شد") << AppTheme::Colors::statusSuccess;
        // The HTTP status is 200 here too; it is the status value in the body that makes this a
        // refusal.
        QTest::newRow("refused with a message")
            << QStringLiteral("new@b.co") << QByteArray(R"({"status":false,"message":"ذخیره موفق نبود"})")
            << QStringLiteral("ذخیره موفق نبود") << AppTheme::Colors::statusError;
    }
    void profileMessageShown()
    {
        QFETCH(QString, email);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(QRgb, color);
        Fixture f;
        // For the form's own refusals no reply is scripted, and the count below proves that
        // nothing was sent.
        if (!reply.isEmpty())
            f.server.script("POST", "/editProfile", {Reply::json(200, reply)});
        f.open();
        f.field(QStringLiteral("profileEmail"))->setText(email);
        QVERIFY(f.save(QStringLiteral("profileSave")));
        QCOMPARE(f.label(QStringLiteral("profileMessage"))->text(), message);
        QCOMPARE(Fixture::colorOf(f.label(QStringLiteral("profileMessage"))), color);
        QCOMPARE(f.server.count("/editProfile"), reply.isEmpty() ? 0 : 1);
        // The field keeps what was typed; nothing reloads.
        QCOMPARE(f.field(QStringLiteral("profileEmail"))->text(), email);
        // The single load is the one made by open.
        QCOMPARE(f.server.count("/profile"), 1);
    }

    void whileSavingTheButtonWaits()
    {
        Fixture f;
        Reply slow = Reply::json(200, R"({"status":true})");
        // Holds the answer back long enough for the saving state to be looked at.
        slow.delayBeforeHead = 300ms;
        f.server.script("POST", "/editProfile", {slow});
        f.open();
        // Clicks directly, because the fixture's save would return only after the state to be
        // checked is over.
        f.button(QStringLiteral("profileSave"))->click();
        QCOMPARE(f.label(QStringLiteral("profileMessage"))->text(), QStringLiteral("در حال ذخیره..."));
        QCOMPARE(Fixture::colorOf(f.label(QStringLiteral("profileMessage"))), AppTheme::Colors::statusWarning);
        QCOMPARE(f.button(QStringLiteral("profileSave"))->text(), QStringLiteral("در حال ذخیره..."));
        QVERIFY(!f.button(QStringLiteral("profileSave"))->isEnabled());
        // Only the pressed form's button is held; the other form stays usable.
        QVERIFY(f.button(QStringLiteral("passwordSave"))->isEnabled());
        WAIT_FOR(!f.state().isSaving());
        QCOMPARE(f.button(QStringLiteral("profileSave"))->text(), QStringLiteral("ذخیره اطلاعات"));
        QVERIFY(f.button(QStringLiteral("profileSave"))->isEnabled());
    }

    // Saves the same typed password twice: the scripted replies refuse it first and accept it the
    // second time.
    void passwordOutcomes()
    {
        Fixture f;
        f.server.script("POST", "/changeProfilePassword",
                        {Reply::json(200, R"({"status":false})"), Reply::json(200, R"({"status":true})")});
        f.open();
        QTest::mouseClick(f.screen->findChild<QWidget *>(QStringLiteral("passwordTab")), Qt::LeftButton);
        QCOMPARE(f.state().tab(), EditProfileDesktopScreenState::Tab::password);
        QVERIFY(f.field(QStringLiteral("profilePassword"))->isVisible());
        // The profile field can still be found, so switching tabs hides it and does not delete it.
        QVERIFY(!f.field(QStringLiteral("profileEmail"))->isVisible());
        // The masking is set on the line edit inside the panel field, so that inner widget is the
        // one to ask.
        QVERIFY(f.field(QStringLiteral("profilePassword"))
                    ->findChild<QLineEdit *>(QStringLiteral("panelFieldLine"))
                    ->echoMode()
                == QLineEdit::Password);
        // The spaces show that the comparison with the repeat and the request both use the trimmed
        // text, while the field keeps what was typed.
        f.field(QStringLiteral("profilePassword"))->setText(QStringLiteral(" 123456 "));
        f.field(QStringLiteral("profilePasswordRepeat"))->setText(QStringLiteral("123456"));
        QVERIFY(f.save(QStringLiteral("passwordSave")));
        QLabel *message = f.label(QStringLiteral("passwordMessage"));
        QCOMPARE(message->text(), QStringLiteral("خطا در تغییر رمز عبور."));
        QCOMPARE(Fixture::colorOf(message), AppTheme::Colors::statusError);
        // A refused change keeps the input. The second save below depends on this, as nothing is
        // typed again.
        QCOMPARE(f.field(QStringLiteral("profilePassword"))->text(), QStringLiteral(" 123456 "));
        QVERIFY(f.lastBody("/changeProfilePassword").at("password") == "123456");
        QVERIFY(f.save(QStringLiteral("passwordSave")));
        QCOMPARE(message->text(), QStringLiteral("رمز عبور با موفقیت تغییر کرد."));
        QCOMPARE(Fixture::colorOf(message), AppTheme::Colors::statusSuccess);
        // The accepted change empties both fields on screen.
        QCOMPARE(f.field(QStringLiteral("profilePassword"))->text(), QString());
        QCOMPARE(f.field(QStringLiteral("profilePasswordRepeat"))->text(), QString());
        // Switching tabs keeps each form's message.
        QTest::mouseClick(f.screen->findChild<QWidget *>(QStringLiteral("profileTab")), Qt::LeftButton);
        QVERIFY(f.field(QStringLiteral("profileEmail"))->isVisible());
        QTest::mouseClick(f.screen->findChild<QWidget *>(QStringLiteral("passwordTab")), Qt::LeftButton);
        // The label pointer taken before the first save is still good here: the same label is
        // reused for each outcome and across tab switches.
        QCOMPARE(message->text(), QStringLiteral("رمز عبور با موفقیت تغییر کرد."));
        QVERIFY(message->isVisible());
    }

    // A form's message, while saving and after, comes up beside its button: the button keeps its
    // place and size where the pointer found it, and the message is shown whole, a long one wrapped.
    void messagesMoveNoButton_data()
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<QByteArray>("reply"); // empty: the form's own check refuses the input
        QTest::addColumn<QString>("message");
        QTest::newRow("profile saved") << false << QByteArray(R"({"status":true,"message":"اطلاعات ذخیره شد"})")
                                       << QStringLiteral("اطلاعات ذخیره شد");
        QTest::newRow("profile refused") << false << QByteArray(R"({"status":false})")
                                         << QStringLiteral("خطا در ذخیره اطلاعات پروفایل.");
        // Much longer than the other messages, so the label has to wrap and the height check in
        // the test has something to catch.
        QTest::newRow("profile, long message")
            << false
            << QByteArray(
                   R"({"status":true,"message":"اطلاعات ذخیره شد و تغییر نام نمایشی پس از بررسی در همه بخش‌های حساب و در فهرست‌ها و دیدگاه‌های شما نمایش داده می‌شود؛ تا آن زمان نام پیشین دیده می‌شود."})")
            << QStringLiteral(
                   "اطلاعات ذخیره شد و تغییر نام نمایشی پس از بررسی در همه بخش‌های حساب و در فهرست‌ها و دیدگاه‌های شما نمایش داده می‌شود؛ تا آن زمان نام پیشین دیده می‌شود.");
        QTest::newRow("profile, bad e-mail") << false << QByteArray() << QStringLiteral("فرمت ایمیل صحیح نیست.");
        QTest::newRow("password changed")
            << true << QByteArray(R"({"status":true})") << QStringLiteral("رمز عبور با موفقیت تغییر کرد.");
        QTest::newRow("password too short")
            << true << QByteArray() << QStringLiteral("رمز عبور باید حداقل ۶ کاراکتر باشد.");
    }
    // Records the button's place before the click and compares it at each later stage, once while
    // saving and once with the final message.
    void messagesMoveNoButton()
    {
        QFETCH(bool, password);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        Fixture f;
        if (!reply.isEmpty())
            f.server.script("POST", password ? "/changeProfilePassword" : "/editProfile", {Reply::json(200, reply)});
        // Set before open, so the screen's first layout is already mirrored and the recorded place
        // belongs to that direction.
        f.window.setLayoutDirection(Qt::RightToLeft);
        f.open();
        if (password) {
            QTest::mouseClick(f.screen->findChild<QWidget *>(QStringLiteral("passwordTab")), Qt::LeftButton);
            // "123" is below the minimum of six characters and is refused by the form; "123456" is
            // exactly six and goes to the server.
            f.field(QStringLiteral("profilePassword"))
                ->setText(reply.isEmpty() ? QStringLiteral("123") : QStringLiteral("123456"));
            f.field(QStringLiteral("profilePasswordRepeat"))
                ->setText(reply.isEmpty() ? QStringLiteral("123") : QStringLiteral("123456"));
        } else if (reply.isEmpty()) {
            // With no @ in it, this address is refused by the form.
            f.field(QStringLiteral("profileEmail"))->setText(QStringLiteral("a.b.co"));
        }
        // Delivers only pending layout requests, so geometry is brought up to date without
        // handling the server's answer, which would end the saving state too early. The rounds
        // repeat because laying out one level can post requests for another.
        const auto settle = [] {
            for (int i = 0; i < 4; ++i)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        };
        PanelActionButton *button =
            password ? f.button(QStringLiteral("passwordSave")) : f.button(QStringLiteral("profileSave"));
        QLabel *label = f.screen->findChild<QLabel *>(password ? QStringLiteral("passwordMessage")
                                                               : QStringLiteral("profileMessage"));
        settle();
        QVERIFY(!label->isVisible());
        // Taken after settling, in screen coordinates, so a move of any parent widget would show
        // up as well.
        const QRect before(button->mapToGlobal(QPoint(0, 0)), button->size());
        // A failed check inside returns from the lambda only; the test is marked as failed but
        // goes on to its next stage.
        const auto shownWhole = [&](const QString &text) {
            settle();
            QCOMPARE(label->text(), text);
            QVERIFY(label->isVisible());
            // heightForWidth gives the height the wrapped text needs at the label's present width;
            // a smaller label would cut the message off.
            QVERIFY2(
                label->height() >= label->heightForWidth(label->width()),
                qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
            QCOMPARE(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()), before);
        };
        QTest::mouseClick(button, Qt::LeftButton);
        // Only input that is sent has a saving stage. A refusal by the form shows its final
        // message straight from the click.
        if (!reply.isEmpty()) {
            shownWhole(password ? QStringLiteral("در حال ثبت...") : QStringLiteral("در حال ذخیره..."));
            WAIT_FOR(!f.state().isSaving());
        }
        shownWhole(message);
    }

    void signedOut()
    {
        Fixture f;
        f.open(std::nullopt);
        // Read right after open, as the sign-in prompt does not depend on an answer.
        auto *state = f.screen->findChild<StateView *>();
        QCOMPARE(state->message(), QStringLiteral("برای ویرایش اطلاعات، ابتدا وارد حساب شوید."));
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        QCOMPARE(f.logins, 1);
        // A save without a session asks the shell for its sign-in page.
        TestTasks::run(f.state().saveProfile());
        TestTasks::run(f.state().savePassword());
        QCOMPARE(f.logins, 3);
        // Neither opening the screen nor the two saves reached the server.
        QCOMPARE(f.server.requests().size(), 0);
    }
};

// Creates the application before the tests run, which is why initTestCase can already use qApp.
QTEST_MAIN(TestEditProfileScreen)
#include "tst_edit_profile_screen.moc"
