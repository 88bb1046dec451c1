#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_fields.h"
#include "ui/state_view.h"
#include "features/account/views/edit_profile_desktop_screen.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "scripted_server.h"
#include "ui/motion.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <boost/json.hpp>

using Reply = ScriptedServer::Reply;
using TestTasks::waitUntil;
using namespace std::chrono_literals;

namespace {

const Session kUser{1001, QStringLiteral("tok"), std::nullopt};

struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    EditProfileDesktopScreen *screen = nullptr;
    RecordingNavigator nav;
    int &logins = nav.loginRequests;

    explicit Fixture(QByteArray profile = R"({"first_name":"سارا","last_name":"رضایی","mobile":"0912","gender":"man","display_name":"سارا","email":"a@b.co"})")
    {
        server.script("GET", "/profile", {Reply::json(200, profile)});
    }
    void open(std::optional<Session> session = kUser)
    {
        screen = new EditProfileDesktopScreen(EditProfileParams{ScreenContext{server.baseUrl(), &api, session, &nav}},
                                              &window);
        window.resize(1100, 800);
        screen->resize(1100, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (session)
            QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    }
    // The form's fields and buttons, by the names the screen gives them.
    PanelTextField *field(const QString &name) const { return screen->findChild<PanelTextField *>(name); }
    PanelActionButton *button(const QString &name) const { return screen->findChild<PanelActionButton *>(name); }
    boost::json::object lastBody(const QString &path) const
    {
        return boost::json::parse(server.requestsTo(path).last().body.toStdString()).as_object();
    }
};

} // namespace

class TestEditProfileScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        Motion::setDurationScale(0);
    }

    void loadsTheProfile_data()
    {
        QTest::addColumn<QByteArray>("gender");
        QTest::addColumn<QString>("expected");
        QTest::newRow("man") << QByteArray("man") << QStringLiteral("male");
        QTest::newRow("m") << QByteArray("m") << QStringLiteral("male");
        QTest::newRow("persian") << QByteArray("مرد") << QStringLiteral("male");
        QTest::newRow("unknown") << QByteArray("other") << QString();
    }
    void loadsTheProfile()
    {
        QFETCH(QByteArray, gender);
        QFETCH(QString, expected);
        Fixture f("{\"first_name\":\"سارا\",\"gender\":\"" + gender + "\",\"email\":\"a@b.co\"}");
        f.open();
        QCOMPARE(f.field(QStringLiteral("profileFirstName"))->text(), QStringLiteral("سارا"));
        QCOMPARE(f.screen->gender(), expected);
        // Saving with no gender chosen sends an empty one.
        f.server.script("POST", "/editProfile", {Reply::json(200, R"({"status":true})")});
        TestTasks::run(f.screen->saveProfile());
        QCOMPARE(QString::fromStdString(std::string(f.lastBody("/editProfile").at("gender").as_string())), expected);
    }

    void loadFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("error answer") << QByteArray(R"({"code":"x","message":"m"})") << 200
                                      << QStringLiteral("دریافت اطلاعات پروفایل ناموفق بود.");
        QTest::newRow("thrown") << QByteArray("{}") << 404
                                << QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.");
    }
    void loadFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        Fixture f;
        f.server.script("GET", "/profile", {Reply::json(status, body), Reply::json(200, R"({"first_name":"x"})")});
        f.open();
        QCOMPARE(f.screen->loadError(), std::optional<QString>(message));
        // A view put into a shown layout appears at the toolkit's next turn of the event loop,
        // which a busy machine may take after the load has ended.
        StateView *state = nullptr;
        QVERIFY(waitUntil([&] { return (state = f.screen->findChild<StateView *>()) && state->isVisible(); }));
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !f.screen->isLoading() && !f.screen->loadError(); }));
        QCOMPARE(f.field(QStringLiteral("profileFirstName"))->text(), QStringLiteral("x"));
    }

    void emailRules_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("ایمیل را وارد کنید.");
        QTest::newRow("two at signs") << QStringLiteral("a@b@c.co") << QStringLiteral("فرمت ایمیل صحیح نیست.");
        QTest::newRow("no dot") << QStringLiteral("a@bco") << QStringLiteral("فرمت ایمیل صحیح نیست.");
        QTest::newRow("nothing before") << QStringLiteral("@b.co") << QStringLiteral("فرمت ایمیل صحیح نیست.");
        QTest::newRow("leading dot") << QStringLiteral("a@.co") << QStringLiteral("فرمت ایمیل صحیح نیست.");
    }
    void emailRules()
    {
        QFETCH(QString, email);
        QFETCH(QString, message);
        Fixture f;
        f.open();
        f.field(QStringLiteral("profileEmail"))->setText(email);
        TestTasks::run(f.screen->saveProfile());
        QCOMPARE(f.screen->profileMessage(), std::optional<QString>(message));
        QCOMPARE(f.screen->profileMessageColor(), AppTheme::Colors::statusError);
        QCOMPARE(f.server.count("/editProfile"), 0);
    }

    void saveOutcomes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QRgb>("color");
        QTest::newRow("accepted, no message")
            << QByteArray(R"({"status":true})") << QStringLiteral("اطلاعات با موفقیت بروزرسانی شد.") << AppTheme::Colors::statusSuccess;
        QTest::newRow("refused, no message")
            << QByteArray(R"({"status":false})") << QStringLiteral("خطا در ذخیره اطلاعات پروفایل.") << AppTheme::Colors::statusError;
        // A refusal reads as one even when its words would look like a success.
        QTest::newRow("refused with a message")
            << QByteArray(R"({"status":false,"message":"ذخیره موفق نبود"})") << QStringLiteral("ذخیره موفق نبود")
            << AppTheme::Colors::statusError;
        // The server's own words for an accepted save, without "موفق" in them, still read as success.
        QTest::newRow("accepted in other words")
            << QByteArray(R"({"status":true,"message":"اطلاعات ذخیره شد"})") << QStringLiteral("اطلاعات ذخیره شد")
            << AppTheme::Colors::statusSuccess;
        QTest::newRow("ناموفق")
            << QByteArray(R"({"status":true,"message":"عملیات ناموفق"})") << QStringLiteral("عملیات ناموفق") << AppTheme::Colors::statusError;
    }
    void saveOutcomes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(QRgb, color);
        Fixture f;
        f.server.script("POST", "/editProfile", {Reply::json(200, reply)});
        f.open();
        f.field(QStringLiteral("profileEmail"))->setText(QStringLiteral("  new@b.co  "));
        f.field(QStringLiteral("profileDisplayName"))->setText(QStringLiteral(" نام تازه "));
        TestTasks::run(f.screen->saveProfile());
        QCOMPARE(f.screen->profileMessage(), std::optional<QString>(message));
        QCOMPARE(f.screen->profileMessageColor(), color);
        const auto body = f.lastBody("/editProfile");
        QVERIFY(body.at("email") == "new@b.co");
        QVERIFY(body.at("display_name") == "نام تازه");
        // The fields keep what was typed; nothing reloads.
        QCOMPARE(f.field(QStringLiteral("profileEmail"))->text(), QStringLiteral("  new@b.co  "));
        QCOMPARE(f.server.count("/profile"), 1);
    }

    void whileSavingTheButtonWaits()
    {
        Fixture f;
        Reply slow = Reply::json(200, R"({"status":true})");
        slow.delayBeforeHead = 300ms;
        f.server.script("POST", "/editProfile", {slow});
        f.open();
        f.button(QStringLiteral("profileSave"))->click();
        QCOMPARE(f.screen->profileMessage(), std::optional<QString>(QStringLiteral("در حال ذخیره...")));
        QCOMPARE(f.screen->profileMessageColor(), AppTheme::Colors::statusWarning);
        QVERIFY(!f.button(QStringLiteral("profileSave"))->isEnabled());
        QVERIFY(f.button(QStringLiteral("passwordSave"))->isEnabled());
        QVERIFY(waitUntil([&] { return !f.screen->isSaving(); }));
        QVERIFY(f.button(QStringLiteral("profileSave"))->isEnabled());
    }

    void passwordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty repeat") << "123456" << "  " << QStringLiteral("هر دو فیلد رمز عبور را تکمیل کنید.");
        QTest::newRow("five") << " 12345 " << "12345" << QStringLiteral("رمز عبور باید حداقل ۶ کاراکتر باشد.");
        QTest::newRow("differ") << "123456" << "1234567" << QStringLiteral("تکرار رمز عبور با رمز عبور جدید یکسان نیست.");
    }
    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, message);
        Fixture f;
        f.open();
        f.screen->setTab(EditProfileDesktopScreen::Tab::password);
        f.field(QStringLiteral("profilePassword"))->setText(password);
        f.field(QStringLiteral("profilePasswordRepeat"))->setText(repeat);
        TestTasks::run(f.screen->savePassword());
        QCOMPARE(f.screen->passwordMessage(), std::optional<QString>(message));
        QCOMPARE(f.server.count("/changeProfilePassword"), 0);
    }

    void passwordOutcomes()
    {
        Fixture f;
        f.server.script("POST", "/changeProfilePassword",
                        {Reply::json(200, R"({"status":false})"), Reply::json(200, R"({"status":true})")});
        f.open();
        f.screen->setTab(EditProfileDesktopScreen::Tab::password);
        QVERIFY(f.field(QStringLiteral("profilePassword"))->lineEdit()->echoMode() == QLineEdit::Password);
        f.field(QStringLiteral("profilePassword"))->setText(QStringLiteral(" 123456 "));
        f.field(QStringLiteral("profilePasswordRepeat"))->setText(QStringLiteral("123456"));
        TestTasks::run(f.screen->savePassword());
        QCOMPARE(f.screen->passwordMessage(), std::optional<QString>(QStringLiteral("خطا در تغییر رمز عبور.")));
        QCOMPARE(f.screen->passwordMessageColor(), AppTheme::Colors::statusError);
        QCOMPARE(f.field(QStringLiteral("profilePassword"))->text(), QStringLiteral(" 123456 "));
        QVERIFY(f.lastBody("/changeProfilePassword").at("password") == "123456");
        TestTasks::run(f.screen->savePassword());
        QCOMPARE(f.screen->passwordMessage(), std::optional<QString>(QStringLiteral("رمز عبور با موفقیت تغییر کرد.")));
        QCOMPARE(f.screen->passwordMessageColor(), AppTheme::Colors::statusSuccess);
        QCOMPARE(f.field(QStringLiteral("profilePassword"))->text(), QString());
        QCOMPARE(f.field(QStringLiteral("profilePasswordRepeat"))->text(), QString());
        // Switching tabs keeps each form's message.
        f.screen->setTab(EditProfileDesktopScreen::Tab::profile);
        f.screen->setTab(EditProfileDesktopScreen::Tab::password);
        QCOMPARE(f.screen->passwordMessage(), std::optional<QString>(QStringLiteral("رمز عبور با موفقیت تغییر کرد.")));
    }

    // A form's message, while saving and after, comes up beside its button: the button keeps its
    // place and size where the pointer found it, and the message is shown whole, a long one wrapped.
    void messagesMoveNoButton_data()
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<QByteArray>("reply"); // empty: the form's own check refuses the input
        QTest::addColumn<QString>("message");
        QTest::newRow("profile saved")
            << false << QByteArray(R"({"status":true,"message":"اطلاعات ذخیره شد"})") << QStringLiteral("اطلاعات ذخیره شد");
        QTest::newRow("profile refused")
            << false << QByteArray(R"({"status":false})") << QStringLiteral("خطا در ذخیره اطلاعات پروفایل.");
        QTest::newRow("profile, long message")
            << false
            << QByteArray(R"({"status":true,"message":"اطلاعات ذخیره شد و تغییر نام نمایشی پس از بررسی در همه بخش‌های حساب و در فهرست‌ها و دیدگاه‌های شما نمایش داده می‌شود؛ تا آن زمان نام پیشین دیده می‌شود."})")
            << QStringLiteral("اطلاعات ذخیره شد و تغییر نام نمایشی پس از بررسی در همه بخش‌های حساب و در فهرست‌ها و دیدگاه‌های شما نمایش داده می‌شود؛ تا آن زمان نام پیشین دیده می‌شود.");
        QTest::newRow("profile, bad e-mail") << false << QByteArray() << QStringLiteral("فرمت ایمیل صحیح نیست.");
        QTest::newRow("password changed")
            << true << QByteArray(R"({"status":true})") << QStringLiteral("رمز عبور با موفقیت تغییر کرد.");
        QTest::newRow("password too short") << true << QByteArray() << QStringLiteral("رمز عبور باید حداقل ۶ کاراکتر باشد.");
    }
    void messagesMoveNoButton()
    {
        QFETCH(bool, password);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        Fixture f;
        if (!reply.isEmpty())
            f.server.script("POST", password ? "/changeProfilePassword" : "/editProfile", {Reply::json(200, reply)});
        f.window.setLayoutDirection(Qt::RightToLeft);
        f.open();
        if (password) {
            f.screen->setTab(EditProfileDesktopScreen::Tab::password);
            f.field(QStringLiteral("profilePassword"))->setText(reply.isEmpty() ? QStringLiteral("123") : QStringLiteral("123456"));
            f.field(QStringLiteral("profilePasswordRepeat"))->setText(reply.isEmpty() ? QStringLiteral("123") : QStringLiteral("123456"));
        } else if (reply.isEmpty()) {
            f.field(QStringLiteral("profileEmail"))->setText(QStringLiteral("a.b.co"));
        }
        const auto settle = [] {
            for (int i = 0; i < 4; ++i)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        };
        PanelActionButton *button = password ? f.button(QStringLiteral("passwordSave")) : f.button(QStringLiteral("profileSave"));
        QLabel *label = f.screen->findChild<QLabel *>(password ? QStringLiteral("passwordMessage")
                                                               : QStringLiteral("profileMessage"));
        settle();
        QVERIFY(!label->isVisible());
        const QRect before(button->mapToGlobal(QPoint(0, 0)), button->size());
        const auto shownWhole = [&](const QString &text) {
            settle();
            QCOMPARE(label->text(), text);
            QVERIFY(label->isVisible());
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
            QCOMPARE(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()), before);
        };
        QTest::mouseClick(button, Qt::LeftButton);
        if (!reply.isEmpty()) {
            shownWhole(password ? QStringLiteral("در حال ثبت...") : QStringLiteral("در حال ذخیره..."));
            QVERIFY(waitUntil([&] { return !f.screen->isSaving(); }));
        }
        shownWhole(message);
    }

    void signedOut()
    {
        Fixture f;
        f.open(std::nullopt);
        auto *state = f.screen->findChild<StateView *>();
        QCOMPARE(state->message(), QStringLiteral("برای ویرایش اطلاعات، ابتدا وارد حساب شوید."));
        TestTasks::run(f.screen->saveProfile());
        TestTasks::run(f.screen->savePassword());
        QCOMPARE(f.logins, 2);
        QCOMPARE(f.server.requests().size(), 0);
    }
};

QTEST_MAIN(TestEditProfileScreen)
#include "tst_edit_profile_screen.moc"
