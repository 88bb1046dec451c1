/*
 * Turns the search text, the career and gender selections and the API base into a paged list of
 * artists. The loader's fetch callback reads these fields when it is called, so a change only has
 * to store its value and restart the loader. Selections restart it directly, while search text
 * goes through a cancellable timer. The view supplies its remaining scroll distance through a
 * callback, which decides whether the next page is due.
 */
#include "features/browse/artists_desktop_screen_state.h"

#include "core/services/desktop_api_service.h"

ArtistsDesktopScreenState::ArtistsDesktopScreenState(QObject *parent)
    : QObject(parent),
      m_loader(this,
               {.fetch = [this](int page) { return m_api->fetchArtists(m_apiBase, m_career, m_gender, page, m_query); },
                .failureText = QStringLiteral("خطا در دریافت هنرمندان"),
                .ready = [this] { return m_started && m_api; },
                .applied =
                    [this](const PagedResult<ArtistDirectoryItem> &) {
                        // A successful answer without artists fills the same field as a failure,
                        // so the screen has a text to show in both cases.
                        if (m_loader.state().items.isEmpty())
                            m_loader.state().error = QStringLiteral("هنرمندی پیدا نشد.");
                    },
                .changed = [this] { Q_EMIT changed(); },
                .nearEnd =
                    [this] {
                        // Without a callback or a distance the answer is no, so a hidden grid
                        // pulls no pages. A distance of 799 counts as near, 800 does not.
                        const std::optional<int> remaining = m_remainingScroll ? m_remainingScroll() : std::nullopt;
                        return remaining && *remaining < kNextPageDistance;
                    }})
{ }

ArtistsDesktopScreenState::~ArtistsDesktopScreenState()
{
    // A search still waiting is called off, as its callback would restart a loader that is going
    // away.
    m_debounce.cancel();
}

void ArtistsDesktopScreenState::setView(ScreenPresence *presence, std::function<std::optional<int>()> remainingScroll)
{
    m_remainingScroll = std::move(remainingScroll);
    m_loader.setPresence(presence);
}

void ArtistsDesktopScreenState::setInputs(const QString &apiBase, DesktopApiService *api)
{
    // m_started is needed because m_apiBase begins empty: a first base that is blank would
    // otherwise look unchanged and load nothing. A new service alone is stored without a reload.
    const bool startOver = !m_started || apiBase.trimmed() != m_apiBase.trimmed();
    m_started = true;
    m_apiBase = apiBase;
    m_api = api;
    if (startOver)
        m_loader.restart();
}

void ArtistsDesktopScreenState::setSearchText(const QString &text)
{
    // Stored before the wait ends, so a selector chosen meanwhile already loads with the new text.
    m_query = text.trimmed();
    m_debounce.cancel();
    // Each edit replaces the pending timer: edits at 0 and 300 ms give one restart, at about 680
    // ms.
    m_debounce = Scheduler::current().singleShot(kSearchDebounce, this, [this] { m_loader.restart(); });
}

void ArtistsDesktopScreenState::chooseCareer(const QString &value)
{
    if (value == m_career)
        return;
    m_career = value;
    Q_EMIT changed();
    m_loader.restart();
}

void ArtistsDesktopScreenState::chooseGender(const QString &value)
{
    if (value == m_gender)
        return;
    m_gender = value;
    Q_EMIT changed();
    m_loader.restart();
}

const ArtistsDesktopScreenState::Options &ArtistsDesktopScreenState::careerOptions()
{
    // The first entry doubles as the selector's caption, since optionLabel() falls back to it.
    static const Options options = {{QStringLiteral("any"), QStringLiteral("نوع")},
                                    {QStringLiteral("actor"), QStringLiteral("بازیگر")},
                                    {QStringLiteral("director"), QStringLiteral("کارگردان")},
                                    {QStringLiteral("writer"), QStringLiteral("نویسنده")}};
    return options;
}

const ArtistsDesktopScreenState::Options &ArtistsDesktopScreenState::genderOptions()
{
    static const Options options = {{QStringLiteral("any"), QStringLiteral("جنسیت")},
                                    {QStringLiteral("male"), QStringLiteral("مرد")},
                                    {QStringLiteral("female"), QStringLiteral("زن")}};
    return options;
}

QString ArtistsDesktopScreenState::optionLabel(const Options &options, const QString &value)
{
    for (const auto &[v, label] : options)
        if (v == value)
            return label;
    // value(0) gives an empty pair for an empty list, so the label is then empty and nothing is
    // read out of range.
    return options.value(0).second;
}

std::optional<QPair<QString, QString>> ArtistsDesktopScreenState::artistNames(const ArtistDirectoryItem &item)
{
    const QString english = item.englishName.trimmed();
    const QString persian = item.name.trimmed();
    const QString name = english.isEmpty() ? persian : english;
    if (name.isEmpty())
        return std::nullopt;
    // The first name prefers English, the second Persian, and each falls back to the other: with
    // only an English name, both are that name.
    return QPair<QString, QString>(name, persian.isEmpty() ? english : persian);
}
