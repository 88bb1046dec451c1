#include "features/account/views/edit_profile_desktop_screen.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/account/rules/user_panel_rules.h"
#include "core/services/desktop_api_service.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "ui/panel/panel_fields.h"
#include "ui/panel/panel_screen.h"
#include "ui/panel/panel_tone.h"
#include "core/async/guarded.h"
#include "ui/state_view.h"
#include "ui/motion.h"
#include "ui/rtl.h"
#include "ui/width_fitted_scroll_area.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QRgb textColor(const QString &text)
{
    if (PanelText::readsAsSuccess(text))
        return AppTheme::Colors::statusSuccess;
    if (PanelText::readsAsPending(text))
        return AppTheme::Colors::statusWarning;
    return AppTheme::Colors::statusError;
}

void showMessage(QLabel *label, const std::optional<QString> &message, QRgb color)
{
    const QString text = message.value_or(QString()).trimmed();
    label->setVisible(!text.isEmpty());
    setPlainText(label, text);
    panelSetLabelColor(label, color);
}

PanelTextField *field(const QString &label, const QString &name)
{
    auto *f = new PanelTextField(panelInputDecoration(label));
    f->setObjectName(name);
    return f;
}

QHBoxLayout *pair(QWidget *right, QWidget *left)
{
    auto *row = new QHBoxLayout();
    row->setSpacing(14);
    row->addWidget(right, 1);
    row->addWidget(left, 1);
    return row;
}

// A card of the two tabs in a vertical list.
QWidget *cardInList(QWidget *content)
{
    auto *list = new WidthFittedScrollArea();
    panelMakeTransparent(list);
    auto *holder = new QWidget();
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PanelSurfaceCard(content));
    column->addStretch(1);
    panelReplaceListContent(list, holder);
    return list;
}

// A form's last row: its message at the right, beside the save button at the left. The message
// keeps its place while it is hidden and is at least as tall as the button, so showing, changing
// or hiding it moves neither the button nor anything above it; a long one wraps downwards.
QHBoxLayout *messageBesideButton(QLabel *message, QWidget *button)
{
    auto *row = new QHBoxLayout();
    row->setSpacing(14);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    policy.setRetainSizeWhenHidden(true);
    message->setSizePolicy(policy);
    message->setMinimumHeight(button->sizeHint().height());
    row->addWidget(message, 1);
    row->addWidget(button, 0, Qt::AlignTop);
    return row;
}

// The button keeps one width for both its labels, so that its edges stay put while it works.
void fitBothLabels(PanelActionButton *button, const QString &idle, const QString &busy)
{
    button->setLabel(busy);
    const int busyWidth = button->sizeHint().width();
    button->setLabel(idle);
    button->setMinimumWidth(std::max(busyWidth, button->sizeHint().width()));
}

} // namespace

EditProfileDesktopScreen::EditProfileDesktopScreen(EditProfileParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("editProfileScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_modes = new QStackedWidget();
    layout->addWidget(m_modes);
    m_placeholder = new QWidget();
    (new QVBoxLayout(m_placeholder))->setContentsMargins(0, 0, 0, 0);
    m_modes->addWidget(m_placeholder);

    m_main = new QWidget();
    auto *column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *tabs = new PanelWrapRow();
    m_profileTab = new PanelTabChip(QStringLiteral("ویرایش پروفایل"), true, [this] { setTab(Tab::profile); });
    m_profileTab->setObjectName(QStringLiteral("profileTab"));
    m_passwordTab = new PanelTabChip(QStringLiteral("تغییر رمز عبور"), false, [this] { setTab(Tab::password); });
    m_passwordTab->setObjectName(QStringLiteral("passwordTab"));
    tabs->addControl(m_profileTab);
    tabs->addControl(m_passwordTab);
    column->addWidget(tabs);
    m_cards = new QStackedWidget();
    m_cards->addWidget(cardInList(buildProfileCard()));
    m_cards->addWidget(cardInList(buildPasswordCard()));
    column->addWidget(m_cards, 1);
    m_modes->addWidget(m_main);

    Detached::run(this, bootstrap());
}

QWidget *EditProfileDesktopScreen::buildProfileCard()
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_firstName = field(QStringLiteral("نام"), QStringLiteral("profileFirstName"));
    m_lastName = field(QStringLiteral("نام خانوادگی"), QStringLiteral("profileLastName"));
    m_mobile = field(QStringLiteral("موبایل"), QStringLiteral("profileMobile"));
    m_displayName = field(QStringLiteral("نام نمایشی"), QStringLiteral("profileDisplayName"));
    m_email = field(QStringLiteral("ایمیل"), QStringLiteral("profileEmail"));
    m_email->setTextLeftToRight(true);
    column->addLayout(pair(m_firstName, m_lastName));
    column->addLayout(pair(m_mobile, m_displayName));
    column->addWidget(m_email);
    column->addWidget(panelLabel(QStringLiteral("جنسیت"), AppTheme::font(13, 600), AppTheme::Colors::panelText));
    auto *male = new PanelChoiceBox(QStringLiteral("مرد"), QStringLiteral("♂"));
    male->setObjectName(QStringLiteral("genderMale"));
    auto *female = new PanelChoiceBox(QStringLiteral("زن"), QStringLiteral("♀"));
    female->setObjectName(QStringLiteral("genderFemale"));
    connect(male, &QAbstractButton::clicked, this, [this] { setGender(QStringLiteral("male")); });
    connect(female, &QAbstractButton::clicked, this, [this] { setGender(QStringLiteral("female")); });
    m_male = male;
    m_female = female;
    column->addLayout(pair(male, female));
    m_profileMessageLabel = panelLabel(QString(), AppTheme::font(14, 600), AppTheme::Colors::statusError);
    m_profileMessageLabel->setObjectName(QStringLiteral("profileMessage"));
    m_saveProfile = new PanelActionButton(QStringLiteral("ذخیره اطلاعات"), {},
                                          QStringLiteral("assets/icons/ic_panel_edit_profile.svg"));
    m_saveProfile->setObjectName(QStringLiteral("profileSave"));
    fitBothLabels(m_saveProfile, QStringLiteral("ذخیره اطلاعات"), QStringLiteral("در حال ذخیره..."));
    column->addLayout(messageBesideButton(m_profileMessageLabel, m_saveProfile));
    return content;
}

QWidget *EditProfileDesktopScreen::buildPasswordCard()
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_password = field(QStringLiteral("رمز عبور جدید"), QStringLiteral("profilePassword"));
    m_repeat = field(QStringLiteral("تکرار رمز عبور"), QStringLiteral("profilePasswordRepeat"));
    for (PanelTextField *f : {m_password, m_repeat}) {
        f->setPasswordMode(true);
        f->setTextLeftToRight(true);
        column->addWidget(f);
    }
    m_passwordMessageLabel = panelLabel(QString(), AppTheme::font(14, 600), AppTheme::Colors::statusError);
    m_passwordMessageLabel->setObjectName(QStringLiteral("passwordMessage"));
    m_savePassword = new PanelActionButton(QStringLiteral("تغییر رمز عبور"), {});
    m_savePassword->setObjectName(QStringLiteral("passwordSave"));
    fitBothLabels(m_savePassword, QStringLiteral("تغییر رمز عبور"), QStringLiteral("در حال ثبت..."));
    column->addLayout(messageBesideButton(m_passwordMessageLabel, m_savePassword));
    return content;
}

void EditProfileDesktopScreen::setParams(EditProfileParams params)
{
    const bool changed = PanelSessionKey::of(params.context) != PanelSessionKey::of(m_params.context);
    m_params = std::move(params);
    if (changed) {
        ++m_generation;
        Detached::run(this, bootstrap());
    }
}

bool EditProfileDesktopScreen::hasSession() const
{
    return panelCanAsk(m_params.context);
}

void EditProfileDesktopScreen::requireLogin()
{
    m_params.context.requireLogin(this);
}

QRgb EditProfileDesktopScreen::messageColor(const QString &text, Outcome outcome)
{
    switch (outcome) {
    case Outcome::accepted:
        return text.contains(QStringLiteral("ناموفق")) ? AppTheme::Colors::statusError : AppTheme::Colors::statusSuccess;
    case Outcome::failed:
        return AppTheme::Colors::statusError;
    case Outcome::none:
        break;
    }
    return textColor(text);
}

QRgb EditProfileDesktopScreen::profileMessageColor() const
{
    return messageColor(m_profileMessage.value_or(QString()), m_profileOutcome);
}

QRgb EditProfileDesktopScreen::passwordMessageColor() const
{
    return messageColor(m_passwordMessage.value_or(QString()), m_passwordOutcome);
}

void EditProfileDesktopScreen::setTab(Tab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    render();
    // The new card fades in.
    QWidget *shown = m_cards->currentWidget();
    auto *effect = new QGraphicsOpacityEffect(shown);
    shown->setGraphicsEffect(effect);
    QPointer<QGraphicsOpacityEffect> guard(effect);
    Motion::animate(
        shown, 0.0, 1.0, kCrossFade, Motion::easeInOutCubic(),
        [guard](const QVariant &v) {
            if (guard)
                guard->setOpacity(v.toDouble());
        },
        [shown, guard] {
            if (guard)
                shown->setGraphicsEffect(nullptr);
        });
}

void EditProfileDesktopScreen::setGender(const QString &gender)
{
    m_gender = gender;
    render();
}

QCoro::Task<> EditProfileDesktopScreen::bootstrap()
{
    if (!hasSession()) {
        m_loading = false;
        m_loadError.reset();
        render();
        co_return;
    }
    const Guarded guard(this);
    const quint64 generation = m_generation;
    m_loading = true;
    m_loadError.reset();
    m_profileMessage.reset();
    m_passwordMessage.reset();
    render();
    std::optional<std::optional<ProfileDetails>> profile;
    try {
        profile = co_await guard(m_params.context.api->fetchProfileDetails(m_params.context.apiBase, *m_params.context.session));
    } catch (...) {
        if (!guard || generation != m_generation)
            co_return;
        m_loading = false;
        m_loadError = desktopFriendlyError(std::current_exception(), QStringLiteral("دریافت اطلاعات پروفایل ناموفق بود"));
        render();
        co_return;
    }
    if (!profile || generation != m_generation)
        co_return;
    if (!*profile) {
        m_loading = false;
        m_loadError = QStringLiteral("دریافت اطلاعات پروفایل ناموفق بود.");
        render();
        co_return;
    }
    const ProfileDetails &p = **profile;
    m_firstName->setText(p.firstName);
    m_lastName->setText(p.lastName);
    m_mobile->setText(p.mobile);
    m_displayName->setText(p.displayName);
    m_email->setText(p.email);
    m_gender = p.gender;
    m_loading = false;
    m_loadError.reset();
    render();
}

QCoro::Task<> EditProfileDesktopScreen::saveProfile()
{
    if (!hasSession()) {
        requireLogin();
        co_return;
    }
    if (m_savingProfile)
        co_return;
    const QString email = m_email->text().trimmed();
    m_profileOutcome = Outcome::none;
    if (email.isEmpty()) {
        m_profileMessage = QStringLiteral("ایمیل را وارد کنید.");
        render();
        co_return;
    }
    if (!UserPanelRules::looksLikeEmail(email)) {
        m_profileMessage = QStringLiteral("فرمت ایمیل صحیح نیست.");
        render();
        co_return;
    }
    const Guarded guard(this);
    const quint64 generation = m_generation;
    m_savingProfile = true;
    m_profileMessage = QStringLiteral("در حال ذخیره...");
    render();
    std::optional<SimpleActionResult> result;
    try {
        result = co_await guard(m_params.context.api->saveProfileDetails(m_params.context.apiBase, m_displayName->text(), email,
                                                                 m_firstName->text(), m_gender, m_lastName->text(),
                                                                 m_mobile->text(), *m_params.context.session));
    } catch (...) {
        if (!guard)
            co_return;
        m_savingProfile = false;
        m_profileOutcome = Outcome::failed;
        m_profileMessage = desktopFriendlyError(std::current_exception(), QStringLiteral("خطا در ذخیره اطلاعات پروفایل."));
        render();
        co_return;
    }
    if (!result)
        co_return;
    m_savingProfile = false;
    if (generation != m_generation) {
        render();
        co_return;
    }
    // A refused save is not a success: ok decides, with the server's words or a failure text.
    const QString message = result->message.value_or(QString()).trimmed();
    m_profileOutcome = result->ok ? Outcome::accepted : Outcome::failed;
    if (result->ok)
        m_profileMessage = message.isEmpty() ? QStringLiteral("اطلاعات با موفقیت بروزرسانی شد.") : message;
    else
        m_profileMessage = message.isEmpty() ? QStringLiteral("خطا در ذخیره اطلاعات پروفایل.") : message;
    render();
}

QCoro::Task<> EditProfileDesktopScreen::savePassword()
{
    if (!hasSession()) {
        requireLogin();
        co_return;
    }
    if (m_savingPassword)
        co_return;
    const QString password = m_password->text().trimmed();
    const QString repeat = m_repeat->text().trimmed();
    m_passwordOutcome = Outcome::none;
    if (password.isEmpty() || repeat.isEmpty()) {
        m_passwordMessage = QStringLiteral("هر دو فیلد رمز عبور را تکمیل کنید.");
        render();
        co_return;
    }
    if (password.size() < kMinPasswordLength) {
        m_passwordMessage = QStringLiteral("رمز عبور باید حداقل ۶ کاراکتر باشد.");
        render();
        co_return;
    }
    if (password != repeat) {
        m_passwordMessage = QStringLiteral("تکرار رمز عبور با رمز عبور جدید یکسان نیست.");
        render();
        co_return;
    }
    const Guarded guard(this);
    const quint64 generation = m_generation;
    m_savingPassword = true;
    m_passwordMessage = QStringLiteral("در حال ثبت...");
    render();
    std::optional<SimpleActionResult> result;
    try {
        result = co_await guard(m_params.context.api->changeProfilePassword(m_params.context.apiBase, password, repeat, *m_params.context.session));
    } catch (...) {
        if (!guard)
            co_return;
        m_savingPassword = false;
        m_passwordOutcome = Outcome::failed;
        m_passwordMessage = desktopFriendlyError(std::current_exception(), QStringLiteral("خطا در تغییر رمز عبور."));
        render();
        co_return;
    }
    if (!result)
        co_return;
    m_savingPassword = false;
    if (generation != m_generation) {
        render();
        co_return;
    }
    const QString message = result->message.value_or(QString()).trimmed();
    m_passwordOutcome = result->ok ? Outcome::accepted : Outcome::failed;
    if (!message.isEmpty())
        m_passwordMessage = message;
    else
        m_passwordMessage = result->ok ? QStringLiteral("رمز عبور با موفقیت تغییر کرد.") : QStringLiteral("خطا در تغییر رمز عبور.");
    if (result->ok) {
        m_password->clear();
        m_repeat->clear();
    }
    render();
}

void EditProfileDesktopScreen::render()
{
    auto *holder = m_placeholder->layout();
    if (!hasSession()) {
        panelReplaceContent(holder, new StateView(StateView::Look::card, StateView::Kind::refused, {QStringLiteral("برای ویرایش اطلاعات، ابتدا وارد حساب شوید."), QStringLiteral("ورود به حساب"), [this] { requireLogin(); }}));
        m_modes->setCurrentWidget(m_placeholder);
    } else if (m_loading) {
        panelReplaceContent(holder, panelCentredSpinner());
        m_modes->setCurrentWidget(m_placeholder);
    } else if (!m_loadError.value_or(QString()).trimmed().isEmpty()) {
        panelReplaceContent(holder, new StateView(StateView::Look::card, StateView::Kind::failed, {*m_loadError, QStringLiteral("تلاش دوباره"), [this] { Detached::run(this, bootstrap()); }}));
        m_modes->setCurrentWidget(m_placeholder);
    } else {
        m_modes->setCurrentWidget(m_main);
    }
    m_profileTab->setSelected(m_tab == Tab::profile);
    m_passwordTab->setSelected(m_tab == Tab::password);
    m_cards->setCurrentIndex(m_tab == Tab::profile ? 0 : 1);
    static_cast<PanelChoiceBox *>(m_male)->setSelected(m_gender == QLatin1String("male"));
    static_cast<PanelChoiceBox *>(m_female)->setSelected(m_gender == QLatin1String("female"));
    showMessage(m_profileMessageLabel, m_profileMessage, profileMessageColor());
    showMessage(m_passwordMessageLabel, m_passwordMessage, passwordMessageColor());
    m_saveProfile->setLabel(m_savingProfile ? QStringLiteral("در حال ذخیره...") : QStringLiteral("ذخیره اطلاعات"));
    m_saveProfile->setOnTap(m_savingProfile ? std::function<void()>() : [this] { Detached::run(this, saveProfile()); });
    m_savePassword->setLabel(m_savingPassword ? QStringLiteral("در حال ثبت...") : QStringLiteral("تغییر رمز عبور"));
    m_savePassword->setOnTap(m_savingPassword ? std::function<void()>() : [this] { Detached::run(this, savePassword()); });
    Q_EMIT rendered();
}
