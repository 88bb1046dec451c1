/*
 * Shows a section's title above a Persian line saying it will be available soon, plus the archive
 * filter it was handed. Inputs arrive through update(), which compares them with the previous
 * ones, counts a reload when they differ in a way that matters, and redraws the details. The
 * heading is set once, in the constructor.
 */
#include "features/sections/views/section_stand_in_screen.h"

#include "app/theme/app_theme.h"
#include "ui/page_stack.h"
#include "ui/rtl.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString seedText(const std::optional<ArchiveLaunchSeed> &seed)
{
    if (!seed)
        return QString();
    QStringList parts;
    // The two-argument arg() fills both places in one pass, so a value that itself holds %1 or %2
    // stays as it is.
    const auto add = [&parts](const char *name, const std::optional<QString> &v) {
        if (v)
            parts << QStringLiteral("%1=%2").arg(QLatin1String(name), *v);
    };
    if (seed->listId)
        parts << QStringLiteral("listId=%1").arg(*seed->listId);
    add("categorySlug", seed->categorySlug);
    add("postType", seed->postType);
    add("rawParamsJson", seed->rawParamsJson);
    add("str", seed->str);
    add("actor", seed->actor);
    add("genre", seed->genre);
    add("genreSeries", seed->genreSeries);
    add("country", seed->country);
    add("language", seed->language);
    return parts.join(QStringLiteral(" • "));
}

} // namespace

SectionStandInScreen::SectionStandInScreen(int sectionIndex, QString title, QWidget *parent)
    : QWidget(parent), m_title(std::move(title))
{
    setObjectName(QStringLiteral("section-%1").arg(sectionIndex));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    m_heading = makeTextBlock(QString(), AppTheme::font(AppTheme::TextRole::titleLarge), AppTheme::color(AppTheme::Colors::text), this);
    m_heading->setText(m_title);
    m_details = makeTextBlock(QString(), AppTheme::font(AppTheme::TextRole::bodyMedium), AppTheme::color(0xFF9AA4AE), this);
    m_details->setObjectName(QStringLiteral("stand-in-details"));
    layout->addWidget(m_heading);
    layout->addWidget(m_details);
    layout->addStretch(1);
}

void SectionStandInScreen::update(const Inputs &inputs)
{
    const auto sessionKey = [](const std::optional<Session> &s) {
        return s ? QStringLiteral("%1:%2").arg(s->userId).arg(s->sessionToken) : QString();
    };
    // The first update counts even when it equals the default inputs. A seed is judged by its
    // revision alone: a new seed under the same revision adds no reload, though render() still
    // shows it.
    const bool differs = !m_started || inputs.apiBase.trimmed() != m_inputs.apiBase.trimmed()
        || sessionKey(inputs.session) != sessionKey(m_inputs.session) || inputs.refreshTick != m_inputs.refreshTick
        || inputs.seedRevision != m_inputs.seedRevision;
    m_inputs = inputs;
    m_started = true;
    if (differs)
        ++m_reloads;
    render();
}

void SectionStandInScreen::render()
{
    QStringList lines;
    lines << QStringLiteral("این بخش به زودی در دسترس خواهد بود.");
    // A seed with no field set gives an empty text and shows as unfiltered; one with listId 7 and
    // genre drama reads listId=7 • genre=drama.
    if (m_inputs.seed)
        lines << QStringLiteral("فیلتر آرشیو: ") + (seedText(m_inputs.seed).isEmpty() ? QStringLiteral("بدون فیلتر") : seedText(m_inputs.seed));
    m_details->setText(lines.join(u'\n'));
}
