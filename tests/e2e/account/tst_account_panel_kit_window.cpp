/*
 * Builds one window holding the panel buttons, tab chips, badges, icons, text fields, cards and
 * state views, and saves it as one picture. Rows are filled first and then added to a shared
 * column, so the window reads top to bottom in the order of the code. The handlers do nothing and
 * no control is clicked. The test passes once the window is exposed and the saved image is not
 * null, so a wrong colour or spacing shows only to someone looking at the picture.
 */
#include "ui/theme/app_theme.h"
#include "ui/spinner.h"
#include "artifacts.h"
#include "panel_window.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/panel_tone.h"
#include "ui/state_view.h"
#include "ui/rtl.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

// Every piece of the panel control kit in a real window, saved as a screenshot.
class TestAccountPanelKitWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTEST_MAIN has already created the application here, so qApp is valid, and the theme is in
    // place before gallery() builds its first widget.
    void initTestCase() { AppTheme::apply(*qApp); }

    void gallery()
    {
        QWidget window;
        QVBoxLayout *column = preparePanelWindow(window, 32);
        column->setSpacing(20);

        auto *buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addWidget(new PanelActionButton(
            QStringLiteral("ثبت تیکت جدید"), [] {}, QStringLiteral("assets/icons/ic_panel_support.svg")));
        buttons->addWidget(new PanelActionButton(
            QStringLiteral("انصراف"), [] {}, std::nullopt, PanelActionButton::Variant::secondary));
        buttons->addWidget(new PanelActionButton(
            QStringLiteral("خروج از حساب کاربری"), [] {}, std::nullopt, PanelActionButton::Variant::danger));
        // Takes {} where the other three buttons take a lambda that does nothing, so a button
        // given no handler can be compared with ones that have one.
        buttons->addWidget(new PanelActionButton(QStringLiteral("در حال ارسال..."), {}));
        buttons->addStretch(1);
        column->addLayout(buttons);

        auto *chips = new QHBoxLayout();
        chips->setSpacing(10);
        chips->addWidget(new PanelTabChip(QStringLiteral("ویرایش پروفایل"), true, [] {}));
        chips->addWidget(new PanelTabChip(QStringLiteral("تغییر رمز عبور"), false, [] {}));
        chips->addSpacing(24);
        chips->addWidget(new PanelInlineBadge(QStringLiteral("باز"), PanelTone::info()));
        chips->addWidget(new PanelInlineBadge(QStringLiteral("در حال پیگیری"), PanelTone::warning()));
        chips->addWidget(new PanelInlineBadge(QStringLiteral("پاسخ داده شده"), PanelTone::success()));
        chips->addWidget(new PanelInlineBadge(QStringLiteral("بسته شده"), PanelTone::error()));
        chips->addWidget(new PanelInlineBadge(QStringLiteral("نامشخص"), PanelTone::unknown()));
        chips->addSpacing(24);
        // fromRgba keeps the alpha byte of the theme value; the plain QColor(QRgb) constructor
        // would ignore it and make the colour opaque.
        chips->addWidget(new PanelSvgIcon(QStringLiteral("assets/icons/ic_panel_notification.svg"), 24,
                                          QColor::fromRgba(AppTheme::Colors::statusWarning)));
        chips->addWidget(new PanelSvgIcon(QStringLiteral("assets/icons/ic_social_telegram.svg"), 24,
                                          QColor::fromRgba(AppTheme::Colors::highlight)));
        chips->addWidget(panelSpinner(28));
        chips->addStretch(1);
        column->addLayout(chips);

        auto *fields = new QHBoxLayout();
        fields->setSpacing(14);
        auto *title = new PanelTextField(
            panelInputDecoration(QStringLiteral("عنوان تیکت"), QStringLiteral("مثلا مشکل تمدید اشتراک")));
        auto *filled = new PanelTextField(panelInputDecoration(QStringLiteral("ایمیل")));
        // An email address is Latin text in a right-to-left form, so this field alone is switched
        // to left-to-right.
        filled->setTextLeftToRight(true);
        filled->setText(QStringLiteral("demo@tarvio.example"));
        auto *failed = new PanelTextField(panelInputDecoration(QStringLiteral("نام")));
        failed->setText(QStringLiteral("سارا"));
        // Set on a field that already holds text, so the picture shows the error look together
        // with a value.
        failed->setError(true);
        fields->addWidget(title);
        fields->addWidget(filled);
        fields->addWidget(failed);
        column->addLayout(fields);
        auto *reply = new PanelTextField(
            panelInputDecoration(QStringLiteral("پاسخ شما"), QStringLiteral("متن پاسخ را اینجا بنویس...")),
            PanelFieldLines{2, 5});
        column->addWidget(reply);

        auto *cards = new QHBoxLayout();
        cards->setSpacing(16);
        auto *solidText = makeTextBlock(QStringLiteral("کارت ساده با حاشیه یکپارچه"), AppTheme::font(15, 600),
                                        QColor::fromRgba(AppTheme::Colors::text));
        cards->addWidget(new PanelSurfaceCard(solidText));
        // Members not set below keep the defaults of the struct.
        PanelCardLook dashed;
        dashed.dashed = true;
        dashed.radius = 20;
        dashed.backgroundColor = QColor::fromRgba(AppTheme::Colors::panelFill);
        auto *dashedText = makeTextBlock(QStringLiteral("کارت با حاشیه خط‌چین"),
                                         AppTheme::font(15, 600), QColor::fromRgba(AppTheme::Colors::text));
        cards->addWidget(new PanelSurfaceCard(dashedText, dashed));
        column->addLayout(cards);

        auto *states = new QHBoxLayout();
        states->addWidget(new StateView(
            StateView::Look::card, StateView::Kind::refused,
            {QStringLiteral("برای مشاهده تیکت‌ها، ابتدا وارد حساب شوید."),
             QStringLiteral("ورود به حساب"), [] {}}));
        // Only the message is given here; the action label and handler of the view above are left
        // at their defaults.
        states->addWidget(new StateView(StateView::Look::compactCard, StateView::Kind::empty,
                                        {QStringLiteral("هنوز پیامی برای این تیکت ثبت نشده است.")}));
        // Stretch 1 lets this row take the height left over by the rows above, which are added
        // with stretch 0.
        column->addLayout(states, 1);

        window.resize(1400, 820);
        window.show();
        // show() returns before the window is on screen, so the shot has to wait for exposure; a
        // timeout fails the test.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = Artifacts::saveWindowShot(&window, QStringLiteral("account_panel_kit.png"));
        QVERIFY(!shot.isNull());
    }
};

QTEST_MAIN(TestAccountPanelKitWindow)
#include "tst_account_panel_kit_window.moc"
