/*
 * Lets a signed-in user edit the profile and change the password, on two cards behind two tabs.
 * The state holds the form, the flags and the messages; typing is written straight into its form,
 * and presses call its methods. Two signals bring data back: changed runs render, which redraws
 * everything but the field texts, and formReplaced runs showForm, which fills the fields. An outer
 * stack switches between a placeholder, for no session, loading or a failed load, and the main
 * view, whose inner stack holds the cards.
 */
#include "features/account/views/edit_profile_desktop_screen.h"
#include "ui/key_activation.h"

#include "features/account/edit_profile_desktop_screen_state.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/panel_screen.h"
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

// A missing message and a blank one both hide the label, and the text is trimmed before it is
// shown. The label's colour is set each time, since the same label carries success, pending and
// failure messages.
void showMessage(QLabel *label, const std::optional<QString> &message, QRgb color)
{
    const QString text = message.value_or(QString()).trimmed();
    label->setVisible(!text.isEmpty());
    setPlainText(label, text);
    panelSetLabelColor(label, color);
}

// The switch has no default, so a compiler can warn when a new tone is left out; until it gets a
// case, such a tone is shown in the error colour.
QRgb toneColor(EditProfileDesktopScreenState::Tone tone)
{
    switch (tone) {
    case EditProfileDesktopScreenState::Tone::success:
        return AppTheme::Colors::statusSuccess;
    case EditProfileDesktopScreenState::Tone::pending:
        return AppTheme::Colors::statusWarning;
    case EditProfileDesktopScreenState::Tone::failure:
        break;
    }
    return AppTheme::Colors::statusError;
}

// Picks out the parts of the context the state needs. The screen keeps the whole context itself
// because it also calls requireLogin on it.
EditProfileStateParams stateParams(const ScreenContext &context)
{
    return EditProfileStateParams{context.apiBase, context.api, context.session};
}

// A field whose text the state holds: the user's typing goes to it as it comes.
void bindField(PanelTextField *field, QString *text)
{
    // The lambda holds a bare pointer, so the string must outlive the field and stay at the same
    // address. The callers pass members of the state's form.
    QObject::connect(field, &PanelTextField::textChanged, field, [text](const QString &value) { *text = value; });
}

// A text the state replaced comes into its field (one that already holds it is left alone).
void showField(PanelTextField *field, const QString &text)
{
    // After ordinary typing the two already agree, because bindField has written the text to the
    // state, so the field is not disturbed.
    if (field->text() != text)
        field->setText(text);
}

PanelTextField *field(const QString &label, const QString &name)
{
    auto *f = new PanelTextField(panelInputDecoration(label));
    f->setObjectName(name);
    return f;
}

// The first argument is added first, so it stands at the right only where the layout runs right to
// left. Equal stretch gives both halves the same width.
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
    // Takes up the spare height, so a short card stays at the top instead of being stretched.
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
    // Ignored across means a long message cannot demand width and push the button or widen the
    // card; it takes what the row has left and wraps.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Lets the row ask for the height the wrapped text needs at its actual width.
    policy.setHeightForWidth(true);
    policy.setRetainSizeWhenHidden(true);
    message->setSizePolicy(policy);
    message->setMinimumHeight(button->sizeHint().height());
    row->addWidget(message, 1);
    // Aligned to the top, the button stays level with the first line when a wrapped message makes
    // the row taller; centred, it would move down.
    row->addWidget(button, 0, Qt::AlignTop);
    return row;
}

// The button keeps one width for both its labels, so that its edges stay put while it works.
void fitBothLabels(PanelActionButton *button, const QString &idle, const QString &busy)
{
    // Measures the busy label first and the idle one second, so the button ends up with its idle
    // label. If the busy text needs 150 and the idle one 130, the minimum becomes 150.
    button->setLabel(busy);
    const int busyWidth = button->sizeHint().width();
    button->setLabel(idle);
    button->setMinimumWidth(std::max(busyWidth, button->sizeHint().width()));
}

} // namespace

// stateParams reads m_context, so the context has to be initialised before the state, whatever
// else changes in this list. The state is a child of the screen and is deleted with it.
EditProfileDesktopScreen::EditProfileDesktopScreen(EditProfileParams params, QWidget *parent)
    : QWidget(parent), m_context(std::move(params.context)),
      m_state(new EditProfileDesktopScreenState(stateParams(m_context), this))
{
    setObjectName(QStringLiteral("editProfileScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_modes = new QStackedWidget();
    layout->addWidget(m_modes);
    // An empty page whose layout render fills with a notice or a spinner; the layout has to exist
    // before the first render, which fetches it with layout().
    m_placeholder = new QWidget();
    (new QVBoxLayout(m_placeholder))->setContentsMargins(0, 0, 0, 0);
    m_modes->addWidget(m_placeholder);

    m_main = new QWidget();
    auto *column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *tabs = new PanelWrapRow();
    using Tab = EditProfileDesktopScreenState::Tab;
    m_profileTab = new PanelTabChip(QStringLiteral("ویرایش پروفایل"), true, [this] { m_state->setTab(Tab::profile); });
    m_profileTab->setObjectName(QStringLiteral("profileTab"));
    m_passwordTab =
        new PanelTabChip(QStringLiteral("تغییر رمز عبور"), false, [this] { m_state->setTab(Tab::password); });
    m_passwordTab->setObjectName(QStringLiteral("passwordTab"));
    tabs->addControl(m_profileTab);
    tabs->addControl(m_passwordTab);
    KeyActivation::moveAlongOnArrows({m_profileTab, m_passwordTab});
    column->addWidget(tabs);
    m_cards = new QStackedWidget();
    // The order matters: render addresses the cards by index, 0 for the profile and 1 for the
    // password. Building them also creates the fields and buttons that render and showForm use, so
    // it must come before the state starts.
    m_cards->addWidget(cardInList(buildProfileCard()));
    m_cards->addWidget(cardInList(buildPasswordCard()));
    column->addWidget(m_cards, 1);
    m_modes->addWidget(m_main);

    // Connected before start, so that nothing the state emits while starting is missed.
    connect(m_state, &EditProfileDesktopScreenState::changed, this, &EditProfileDesktopScreen::render);
    connect(m_state, &EditProfileDesktopScreenState::formReplaced, this, &EditProfileDesktopScreen::showForm);
    // The state just reports that a login is needed; the screen, which holds the context and is
    // the widget to pass along, asks for it.
    connect(m_state, &EditProfileDesktopScreenState::loginRequired, this, [this] { m_context.requireLogin(this); });
    m_state->start();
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
    // A reference, not a copy: the bindings below take the addresses of its members, and a local
    // copy would be gone when this method returns.
    EditProfileDesktopScreenState::Form &form = m_state->form;
    bindField(m_firstName, &form.firstName);
    bindField(m_lastName, &form.lastName);
    bindField(m_mobile, &form.mobile);
    bindField(m_displayName, &form.displayName);
    bindField(m_email, &form.email);
    column->addLayout(pair(m_firstName, m_lastName));
    column->addLayout(pair(m_mobile, m_displayName));
    column->addWidget(m_email);
    column->addWidget(panelLabel(QStringLiteral("جنسیت"), AppTheme::font(13, 600), AppTheme::Colors::panelText));
    auto *male = new PanelChoiceBox(QStringLiteral("مرد"), QStringLiteral("♂"));
    male->setObjectName(QStringLiteral("genderMale"));
    auto *female = new PanelChoiceBox(QStringLiteral("زن"), QStringLiteral("♀"));
    female->setObjectName(QStringLiteral("genderFemale"));
    // The choice goes to the state and not to the box. Both boxes are marked in render from the
    // state's gender, so the two cannot appear selected together.
    connect(male, &QAbstractButton::clicked, this, [this] { m_state->setGender(QStringLiteral("male")); });
    connect(female, &QAbstractButton::clicked, this, [this] { m_state->setGender(QStringLiteral("female")); });
    // Kept under a more general type than they were made with; render casts both back to
    // PanelChoiceBox, so nothing else may be stored here.
    m_male = male;
    m_female = female;
    column->addLayout(pair(male, female));
    m_profileMessageLabel = panelLabel(QString(), AppTheme::font(14, 600), AppTheme::Colors::statusError);
    m_profileMessageLabel->setObjectName(QStringLiteral("profileMessage"));
    m_saveProfile = new PanelActionButton(QStringLiteral("ذخیره اطلاعات"), {},
                                          QStringLiteral("assets/icons/ic_panel_edit_profile.svg"));
    m_saveProfile->setObjectName(QStringLiteral("profileSave"));
    // Both texts are repeated in render. If one changes there, it must change here too, or the
    // width measured will not match the label shown.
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
    // Both passwords live in the same form as the profile fields, so showForm refreshes them
    // together with the rest.
    bindField(m_password, &m_state->form.password);
    bindField(m_repeat, &m_state->form.repeat);
    m_passwordMessageLabel = panelLabel(QString(), AppTheme::font(14, 600), AppTheme::Colors::statusError);
    m_passwordMessageLabel->setObjectName(QStringLiteral("passwordMessage"));
    m_savePassword = new PanelActionButton(QStringLiteral("تغییر رمز عبور"), {});
    m_savePassword->setObjectName(QStringLiteral("passwordSave"));
    fitBothLabels(m_savePassword, QStringLiteral("تغییر رمز عبور"), QStringLiteral("در حال ثبت..."));
    column->addLayout(messageBesideButton(m_passwordMessageLabel, m_savePassword));
    return content;
}

// The screen's own context is replaced first, because the state's parameters are taken from it.
// The widgets are left as they are and follow through the state's signals.
void EditProfileDesktopScreen::setParams(EditProfileParams params)
{
    m_context = std::move(params.context);
    m_state->setParams(stateParams(m_context));
}

// Goes from state to fields, the reverse of bindField. It runs on formReplaced and not on every
// change, and a field added to the form has to be listed here as well as bound.
void EditProfileDesktopScreen::showForm()
{
    const EditProfileDesktopScreenState::Form &form = m_state->form;
    showField(m_firstName, form.firstName);
    showField(m_lastName, form.lastName);
    showField(m_mobile, form.mobile);
    showField(m_displayName, form.displayName);
    showField(m_email, form.email);
    showField(m_password, form.password);
    showField(m_repeat, form.repeat);
}

void EditProfileDesktopScreen::render()
{
    const EditProfileDesktopScreenState &state = *m_state;
    auto *holder = m_placeholder->layout();
    // The order of these tests sets the priority: a missing session hides loading and errors, and
    // loading hides an earlier error. With none of them, the main view shows.
    if (!state.hasSession()) {
        panelReplaceContent(holder,
                            new StateView(StateView::Look::card, StateView::Kind::refused,
                                          {QStringLiteral("برای ویرایش اطلاعات، ابتدا وارد حساب شوید."),
                                           QStringLiteral("ورود به حساب"), [this] { m_context.requireLogin(this); }}));
        m_modes->setCurrentWidget(m_placeholder);
    } else if (state.isLoading()) {
        panelReplaceContent(holder, panelCentredSpinner());
        m_modes->setCurrentWidget(m_placeholder);
    } else if (!state.loadError().value_or(QString()).trimmed().isEmpty()) {
        // The condition has just found a text that is not blank, so the error can be dereferenced.
        // The retry runs the state's bootstrap again.
        panelReplaceContent(holder,
                            new StateView(StateView::Look::card, StateView::Kind::failed,
                                          {*state.loadError(), QStringLiteral("تلاش دوباره"),
                                           [this] { Detached::run(m_state, m_state->bootstrap()); }}));
        m_modes->setCurrentWidget(m_placeholder);
    } else {
        m_modes->setCurrentWidget(m_main);
    }
    const bool profileTab = state.tab() == EditProfileDesktopScreenState::Tab::profile;
    m_profileTab->setSelected(profileTab);
    m_passwordTab->setSelected(!profileTab);
    const int card = profileTab ? 0 : 1;
    // render runs on every change, a save starting for example, so the fade is limited to a real
    // change of card. The tab chips above need no such test.
    if (m_cards->currentIndex() != card) {
        m_cards->setCurrentIndex(card);
        // The new card fades in.
        QWidget *shown = m_cards->currentWidget();
        // The widget takes ownership of the effect and deletes the one it had. Switching away and
        // back during a fade therefore destroys the first effect while its animation may still
        // hold it.
        auto *effect = new QGraphicsOpacityEffect(shown);
        shown->setGraphicsEffect(effect);
        // Becomes null when the effect is deleted, so a leftover animation step does nothing
        // instead of touching freed memory.
        QPointer<QGraphicsOpacityEffect> guard(effect);
        Motion::animate(
            shown, 0.0, 1.0, kCrossFade, Motion::easeInOutCubic(),
            [guard](const QVariant &v) {
                if (guard)
                    guard->setOpacity(v.toDouble());
            },
            [shown, guard] {
                // Removing the effect lets the card paint directly again. The guard keeps an older
                // fade's ending from removing the effect of a newer one on the same card.
                if (guard)
                    shown->setGraphicsEffect(nullptr);
            });
    }
    static_cast<PanelChoiceBox *>(m_male)->setSelected(state.gender() == QLatin1String("male"));
    static_cast<PanelChoiceBox *>(m_female)->setSelected(state.gender() == QLatin1String("female"));
    showMessage(m_profileMessageLabel, state.profileMessage(), toneColor(state.profileMessageTone()));
    showMessage(m_passwordMessageLabel, state.passwordMessage(), toneColor(state.passwordMessageTone()));
    const bool savingProfile = state.isSavingProfile();
    const bool savingPassword = state.isSavingPassword();
    m_saveProfile->setLabel(savingProfile ? QStringLiteral("در حال ذخیره...") : QStringLiteral("ذخیره اطلاعات"));
    // While a save runs the button gets an empty function, so another press cannot start a second
    // one. The action comes back with the render that follows the end of the save.
    m_saveProfile->setOnTap(savingProfile ? std::function<void()>()
                                          : [this] { Detached::run(m_state, m_state->saveProfile()); });
    // The password button follows its own flag, so saving the profile does not block it.
    m_savePassword->setLabel(savingPassword ? QStringLiteral("در حال ثبت...") : QStringLiteral("تغییر رمز عبور"));
    m_savePassword->setOnTap(savingPassword ? std::function<void()>()
                                            : [this] { Detached::run(m_state, m_state->savePassword()); });
    // Sent last, when the page, tabs, messages and buttons all match the state, so a listener sees
    // the finished picture.
    Q_EMIT rendered();
}
