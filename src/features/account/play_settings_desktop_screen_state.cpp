/*
 * Loads the play settings for a session, shows a choice before the server has confirmed it and
 * then saves it. Loads, refreshes and saves run as coroutines that carry the generation they began
 * with. After an await they first check that the object still lives, then that m_generation is
 * unchanged, before they touch the state. m_playset is what shows, while m_saves holds the
 * accepted values to fall back on, so both are set together when an answer from the server is
 * taken over.
 */
#include "features/account/play_settings_desktop_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/desktop_api_service.h"

using namespace PlaySettingsRules;

namespace {

const QString kAutoSaveText = QStringLiteral("هر تغییر به\u200Cصورت خودکار ذخیره می\u200Cشود.");
const QString kLoadFallback = QStringLiteral("دریافت تنظیمات پخش ناموفق بود");

} // namespace

PlaySettingsDesktopScreenState::PlaySettingsDesktopScreenState(PlaySettingsStateParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params)), m_statusText(kAutoSaveText)
{
    // Gives the saves a baseline before the first load, matching the default settings in
    // m_playset.
    m_saves.reset(m_playset);
}

bool PlaySettingsDesktopScreenState::sameSession(const std::optional<Session> &a, const std::optional<Session> &b)
{
    // Two absent sessions are the same, one absent and one present are not. Past this test both
    // can be dereferenced.
    if (!a || !b)
        return !a && !b;
    return a->userId == b->userId && a->sessionToken.trimmed() == b->sessionToken.trimmed()
        && a->isValid() == b->isValid();
}

void PlaySettingsDesktopScreenState::setParams(PlaySettingsStateParams params)
{
    // Taken over before the session is compared, so a new base or service is kept even when the
    // early return follows.
    m_params.apiBase = std::move(params.apiBase);
    m_params.api = params.api;
    if (sameSession(params.session, m_params.session))
        return;
    m_params.session = std::move(params.session);
    // Whatever was on its way belongs to the previous session.
    ++m_generation;
    m_errorText.reset();
    if (m_params.session && m_params.session->isValid()) {
        // The host's session is used directly here, without a look at the stored one.
        m_effectiveSession = m_params.session;
        m_loading = true;
        m_needsLogin = false;
        Q_EMIT changed();
        Detached::run(this, loadPlayset(m_generation));
        return;
    }
    // Unlike bootstrap(), this does not fall back to the stored session: a host session that is
    // gone or no longer valid leads to the login view.
    m_effectiveSession.reset();
    m_loading = false;
    m_needsLogin = true;
    Q_EMIT changed();
}

QCoro::Task<> PlaySettingsDesktopScreenState::bootstrap()
{
    // Kept in the coroutine's own frame. If a second start-over raises m_generation from 1 to 2
    // while this one waits, its 1 no longer matches and it ends without touching the state.
    const int generation = ++m_generation;
    m_loading = true;
    m_errorText.reset();
    m_needsLogin = false;
    Q_EMIT changed();
    if (m_params.session && m_params.session->isValid()) {
        m_effectiveSession = m_params.session;
        co_await loadPlayset(generation);
        co_return;
    }
    const Guarded guard(this);
    try {
        QCoro::Task<PersistedState> stored = m_store.load();
        const std::optional<PersistedState> state = co_await guard(std::move(stored));
        // An empty result means the object is gone, so it is tested first: reading m_generation
        // then would touch a destroyed object. The catch blocks keep the same order with guard.
        if (!state || generation != m_generation)
            co_return;
        if (state->session && state->session->isValid()) {
            m_effectiveSession = state->session;
        } else {
            m_effectiveSession.reset();
            m_loading = false;
            m_needsLogin = true;
            Q_EMIT changed();
            co_return;
        }
    } catch (const std::exception &error) {
        if (!guard || generation != m_generation)
            co_return;
        failLoad(error);
        co_return;
    }
    co_await loadPlayset(generation);
}

QCoro::Task<> PlaySettingsDesktopScreenState::loadPlayset(int generation)
{
    if (!m_effectiveSession || !m_effectiveSession->isValid()) {
        m_loading = false;
        m_needsLogin = true;
        Q_EMIT changed();
        co_return;
    }
    const Guarded guard(this);
    try {
        QCoro::Task<std::optional<PlaysetState>> request =
            m_params.api->fetchPlayset(m_params.apiBase, *m_effectiveSession);
        // Two layers: the outer optional is empty when this object is gone, the inner one when the
        // service returned no settings, in which case the defaults are shown.
        const std::optional<std::optional<PlaysetState>> answer = co_await guard(std::move(request));
        // Gone, or a newer session took over meanwhile.
        if (!answer || generation != m_generation)
            co_return;
        m_playset = answer->value_or(PlaysetState());
        // The loaded values become the accepted ones, which a failed save later puts back.
        m_saves.reset(m_playset);
        m_loading = false;
        m_needsLogin = false;
        m_errorText.reset();
        m_statusText = kAutoSaveText;
        m_statusTone = StatusTone::idle;
    } catch (const std::exception &error) {
        if (!guard || generation != m_generation)
            co_return;
        failLoad(error);
        co_return;
    }
    Q_EMIT changed();
}

void PlaySettingsDesktopScreenState::refresh()
{
    // An error on show also keeps a refresh out; a full load has to clear it first.
    if (m_loading || m_needsLogin || m_errorText || m_saves.anySending() || !m_effectiveSession
        || !m_effectiveSession->isValid())
        return;
    // Both counters are passed as they stand now. If m_choices is 3 here and the user picks an
    // option before the answer comes, it is 4 by then and the answer is dropped, even if that
    // choice has already been saved.
    Detached::run(this, refreshPlayset(m_generation, m_choices));
}

QCoro::Task<> PlaySettingsDesktopScreenState::refreshPlayset(int generation, int choices)
{
    const Guarded guard(this);
    try {
        QCoro::Task<std::optional<PlaysetState>> request =
            m_params.api->fetchPlayset(m_params.apiBase, *m_effectiveSession);
        const std::optional<std::optional<PlaysetState>> answer = co_await guard(std::move(request));
        if (!answer || generation != m_generation || choices != m_choices || m_loading || m_saves.anySending())
            co_return;
        const PlaysetState now = answer->value_or(PlaysetState());
        // Equal settings end here without changed(), so an uneventful refresh causes no redraw.
        if (now == m_playset)
            co_return;
        m_playset = now;
        m_saves.reset(m_playset);
    } catch (const std::exception &) {
        // What shows stays: it was the server's a moment ago.
        co_return;
    }
    Q_EMIT changed();
}

void PlaySettingsDesktopScreenState::failLoad(const std::exception &error)
{
    m_loading = false;
    // The settings loaded earlier stay in m_playset; the error text is what marks the load as
    // failed.
    m_errorText = desktopFriendlyError(error, kLoadFallback);
    Q_EMIT changed();
}

void PlaySettingsDesktopScreenState::change(PlaySetting setting, const QString &value)
{
    if (sameValue(setting, valueOf(m_playset, setting), value))
        return;
    // Raised before anything is sent, so a refresh under way cannot overwrite the choice.
    ++m_choices;
    m_playset = withValue(m_playset, setting, value);
    Q_EMIT changed();
    if (!m_effectiveSession || !m_effectiveSession->isValid()) {
        // Without a valid session nothing can be saved, so the option just shown goes back to its
        // accepted value.
        m_playset = withValue(m_playset, setting, m_saves.accepted(setting));
        Q_EMIT changed();
        Q_EMIT noticeRequested(QStringLiteral("ذخیره تنظیمات ممکن نشد."));
        return;
    }
    // An empty answer sends nothing now; finishSave() sends what succeeded() hands over for the
    // setting afterwards.
    if (const std::optional<QString> now = m_saves.choose(setting, value))
        startSave(setting, *now);
}

void PlaySettingsDesktopScreenState::startSave(PlaySetting setting, const QString &value)
{
    setSavingState(QStringLiteral("در حال ذخیره..."), StatusTone::saving);
    Detached::run(this, savePlaysetChange(setting, value, m_generation));
}

// The value is taken by copy because the coroutine outlives the caller's local string across the
// await.
QCoro::Task<> PlaySettingsDesktopScreenState::savePlaysetChange(PlaySetting setting, QString value, int generation)
{
    const Guarded guard(this);
    bool ok = false;
    bool threw = false;
    try {
        QCoro::Task<bool> request =
            m_params.api->savePlaysetByKey(m_params.apiBase, keyOf(setting), value, *m_effectiveSession);
        const std::optional<bool> answer = co_await guard(std::move(request));
        if (!answer)
            co_return;
        ok = *answer;
    } catch (const std::exception &) {
        if (!guard)
            co_return;
        // Only noted here, so that the generation check below covers a thrown failure as well as a
        // plain answer.
        threw = true;
    }
    // A save for a session that has since been replaced: the screen has loaded anew.
    if (generation != m_generation)
        co_return;
    finishSave(setting, ok, threw);
}

void PlaySettingsDesktopScreenState::finishSave(PlaySetting setting, bool ok, bool failedWithError)
{
    if (ok) {
        // A further value waiting for this setting goes out at once, and the status line stays on
        // saving instead of flashing saved in between.
        if (const std::optional<QString> next = m_saves.succeeded(setting)) {
            startSave(setting, *next);
            return;
        }
        // With two settings on their way, the first success leaves the saving text and the second
        // one replaces it.
        if (!m_saves.anySending())
            setSavingState(QStringLiteral("تنظیمات ذخیره شد."), StatusTone::saved);
        return;
    }
    // Puts back this one setting; choices made for the others stay as they are.
    m_playset = withValue(m_playset, setting, m_saves.failed(setting));
    Q_EMIT changed();
    if (failedWithError) {
        setSavingState(QStringLiteral("خطا در ذخیره تنظیمات."), StatusTone::failed);
        Q_EMIT noticeRequested(QStringLiteral("خطا در ذخیره تنظیمات."));
    } else {
        setSavingState(QStringLiteral("ذخیره ناموفق بود."), StatusTone::failed);
        Q_EMIT noticeRequested(QStringLiteral("ذخیره تنظیمات ناموفق بود."));
    }
}

void PlaySettingsDesktopScreenState::setSavingState(const QString &text, StatusTone tone)
{
    m_statusText = text;
    m_statusTone = tone;
    Q_EMIT changed();
}
