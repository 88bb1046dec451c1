/*
 * Loads a profile into an editable form and saves its details and its password as two separate
 * requests. bootstrap() fills the form, and setParams() runs it again when the session key
 * differs, raising m_generation so that an answer to an older load is dropped. Each save checks
 * its input, raises its own busy flag, awaits the service and then records a message with an
 * outcome, from which toneOf() picks the tone. After each await the guard is asked first, because
 * the state may have gone meanwhile.
 */
#include "features/account/edit_profile_desktop_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/desktop_api_service.h"
#include "core/models/session_key.h"
#include "features/account/rules/user_panel_rules.h"

EditProfileDesktopScreenState::EditProfileDesktopScreenState(EditProfileStateParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params))
{ }

EditProfileDesktopScreenState::~EditProfileDesktopScreenState() = default;

void EditProfileDesktopScreenState::start()
{
    Detached::run(this, bootstrap());
}

void EditProfileDesktopScreenState::setParams(EditProfileStateParams params)
{
    // Compared before m_params is overwritten. With an equal key the new params are still taken
    // over, but nothing is reloaded and the typed texts stay.
    const bool changed = SessionKey::of(params) != SessionKey::of(m_params);
    m_params = std::move(params);
    if (changed) {
        // Raised before the new load starts, since bootstrap() copies the number and compares it
        // after its await.
        ++m_generation;
        Detached::run(this, bootstrap());
    }
}

bool EditProfileDesktopScreenState::hasSession() const
{
    return m_params.session && m_params.session->isValid() && m_params.api;
}

EditProfileDesktopScreenState::Tone EditProfileDesktopScreenState::toneOf(const QString &text, Outcome outcome)
{
    // "ناموفق" contains "موفق", so a plain search for the success word would also match a failure;
    // this flag tells the two apart.
    const bool failedWords = text.contains(QStringLiteral("ناموفق"));
    switch (outcome) {
    case Outcome::accepted:
        return failedWords ? Tone::failure : Tone::success;
    case Outcome::failed:
        return Tone::failure;
    case Outcome::none:
        break;
    }
    // Only a message without an outcome gets here and is judged by its words: "در حال ذخیره..."
    // reads as pending, while "ایمیل را وارد کنید." matches neither search and reads as a failure.
    if (text.contains(QStringLiteral("موفق")) && !failedWords)
        return Tone::success;
    if (text.contains(QStringLiteral("در حال")))
        return Tone::pending;
    return Tone::failure;
}

EditProfileDesktopScreenState::Tone EditProfileDesktopScreenState::profileMessageTone() const
{
    return toneOf(m_profileMessage.value_or(QString()), m_profileOutcome);
}

EditProfileDesktopScreenState::Tone EditProfileDesktopScreenState::passwordMessageTone() const
{
    return toneOf(m_passwordMessage.value_or(QString()), m_passwordOutcome);
}

void EditProfileDesktopScreenState::setTab(Tab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    Q_EMIT changed();
}

void EditProfileDesktopScreenState::setGender(const QString &gender)
{
    m_gender = gender;
    Q_EMIT changed();
}

QCoro::Task<> EditProfileDesktopScreenState::bootstrap()
{
    if (!hasSession()) {
        // An older load that was overtaken returns without lowering the flag, so it is lowered
        // here when the session has gone.
        m_loading = false;
        m_loadError.reset();
        Q_EMIT changed();
        co_return;
    }
    const Guarded guard(this);
    const quint64 generation = m_generation;
    m_loading = true;
    m_loadError.reset();
    m_profileMessage.reset();
    m_passwordMessage.reset();
    Q_EMIT changed();
    // Two levels of empty: the outer one means the state went during the request, the inner one
    // that the service returned no profile.
    std::optional<std::optional<ProfileDetails>> profile;
    try {
        profile = co_await guard(m_params.api->fetchProfileDetails(m_params.apiBase, *m_params.session));
    } catch (...) {
        if (!guard || generation != m_generation)
            co_return;
        m_loading = false;
        m_loadError =
            desktopFriendlyError(std::current_exception(), QStringLiteral("دریافت اطلاعات پروفایل ناموفق بود"));
        Q_EMIT changed();
        co_return;
    }
    // The order matters: m_generation is a member and may be read only once the outer optional has
    // shown that the state still lives. An overtaken load leaves m_loading alone, as it belongs to
    // the newer one.
    if (!profile || generation != m_generation)
        co_return;
    if (!*profile) {
        m_loading = false;
        m_loadError = QStringLiteral("دریافت اطلاعات پروفایل ناموفق بود.");
        Q_EMIT changed();
        co_return;
    }
    const ProfileDetails &p = **profile;
    form.firstName = p.firstName;
    form.lastName = p.lastName;
    form.mobile = p.mobile;
    form.displayName = p.displayName;
    form.email = p.email;
    // Tells the screen about the replaced texts; the gender and the end of loading follow with
    // changed().
    Q_EMIT formReplaced();
    m_gender = p.gender;
    m_loading = false;
    m_loadError.reset();
    Q_EMIT changed();
}

QCoro::Task<> EditProfileDesktopScreenState::saveProfile()
{
    if (!hasSession()) {
        Q_EMIT loginRequired();
        co_return;
    }
    if (m_savingProfile)
        co_return;
    const QString email = form.email.trimmed();
    // Cleared before the checks, or a message such as "ایمیل را وارد کنید." would read as a
    // success after an earlier accepted save.
    m_profileOutcome = Outcome::none;
    if (email.isEmpty()) {
        m_profileMessage = QStringLiteral("ایمیل را وارد کنید.");
        Q_EMIT changed();
        co_return;
    }
    if (!UserPanelRules::looksLikeEmail(email)) {
        m_profileMessage = QStringLiteral("فرمت ایمیل صحیح نیست.");
        Q_EMIT changed();
        co_return;
    }
    const Guarded guard(this);
    const quint64 generation = m_generation;
    // Copied because the user can go on typing during the request; profileSaved() must report the
    // name that was sent, not the one in the form by then.
    const QString displayName = form.displayName;
    m_savingProfile = true;
    m_profileMessage = QStringLiteral("در حال ذخیره...");
    Q_EMIT changed();
    std::optional<SimpleActionResult> result;
    try {
        result =
            co_await guard(m_params.api->saveProfileDetails(m_params.apiBase, displayName, email, form.firstName,
                                                            m_gender, form.lastName, form.mobile, *m_params.session));
    } catch (...) {
        if (!guard)
            co_return;
        m_savingProfile = false;
        m_profileOutcome = Outcome::failed;
        m_profileMessage =
            desktopFriendlyError(std::current_exception(), QStringLiteral("خطا در ذخیره اطلاعات پروفایل."));
        Q_EMIT changed();
        co_return;
    }
    if (!result)
        co_return;
    // Lowered before the generation is compared: setParams() does not reset this flag, so
    // returning first would leave it raised and block every later save.
    m_savingProfile = false;
    // The answer belongs to an earlier session, so its message is not shown and profileSaved() is
    // not emitted.
    if (generation != m_generation) {
        Q_EMIT changed();
        co_return;
    }
    // A refused save is not a success: ok decides, with the server's words or a failure text.
    const QString message = result->message.value_or(QString()).trimmed();
    m_profileOutcome = result->ok ? Outcome::accepted : Outcome::failed;
    if (result->ok)
        m_profileMessage = message.isEmpty() ? QStringLiteral("اطلاعات با موفقیت بروزرسانی شد.") : message;
    else
        m_profileMessage = message.isEmpty() ? QStringLiteral("خطا در ذخیره اطلاعات پروفایل.") : message;
    Q_EMIT changed();
    if (result->ok)
        Q_EMIT profileSaved(displayName, email);
}

QCoro::Task<> EditProfileDesktopScreenState::savePassword()
{
    if (!hasSession()) {
        Q_EMIT loginRequired();
        co_return;
    }
    if (m_savingPassword)
        co_return;
    // Both texts are trimmed before the checks and sent that way, so blanks at the ends neither
    // count towards the length nor make the two differ: " 12345 " has 5 characters and is refused.
    const QString password = form.password.trimmed();
    const QString repeat = form.repeat.trimmed();
    m_passwordOutcome = Outcome::none;
    if (password.isEmpty() || repeat.isEmpty()) {
        m_passwordMessage = QStringLiteral("هر دو فیلد رمز عبور را تکمیل کنید.");
        Q_EMIT changed();
        co_return;
    }
    if (password.size() < kMinPasswordLength) {
        m_passwordMessage = QStringLiteral("رمز عبور باید حداقل ۶ کاراکتر باشد.");
        Q_EMIT changed();
        co_return;
    }
    if (password != repeat) {
        m_passwordMessage = QStringLiteral("تکرار رمز عبور با رمز عبور جدید یکسان نیست.");
        Q_EMIT changed();
        co_return;
    }
    const Guarded guard(this);
    const quint64 generation = m_generation;
    m_savingPassword = true;
    m_passwordMessage = QStringLiteral("در حال ثبت...");
    Q_EMIT changed();
    std::optional<SimpleActionResult> result;
    try {
        result =
            co_await guard(m_params.api->changeProfilePassword(m_params.apiBase, password, repeat, *m_params.session));
    } catch (...) {
        if (!guard)
            co_return;
        m_savingPassword = false;
        m_passwordOutcome = Outcome::failed;
        m_passwordMessage = desktopFriendlyError(std::current_exception(), QStringLiteral("خطا در تغییر رمز عبور."));
        Q_EMIT changed();
        co_return;
    }
    if (!result)
        co_return;
    m_savingPassword = false;
    // As in saveProfile(), an answer for an earlier session only ends the busy state; the form
    // keeps its password texts.
    if (generation != m_generation) {
        Q_EMIT changed();
        co_return;
    }
    const QString message = result->message.value_or(QString()).trimmed();
    // ok alone sets the outcome; the server's words, when there are any, replace only the text.
    m_passwordOutcome = result->ok ? Outcome::accepted : Outcome::failed;
    if (!message.isEmpty())
        m_passwordMessage = message;
    else
        m_passwordMessage =
            result->ok ? QStringLiteral("رمز عبور با موفقیت تغییر کرد.") : QStringLiteral("خطا در تغییر رمز عبور.");
    // Only an accepted change empties the two fields; after a refusal the typed texts stay for
    // another try.
    if (result->ok) {
        form.password.clear();
        form.repeat.clear();
        Q_EMIT formReplaced();
    }
    Q_EMIT changed();
}
