/*
 * Turns typing into delayed archive searches and keeps the loading flag, error and results for the
 * dialog to show. setText restarts the debounce timer on each edit, and when it expires runSearch
 * sends the trimmed text through the supplied query function. A serial number ties each answer to
 * its search, so an older answer cannot replace a newer one. markClosed stops the timer and makes
 * late answers be dropped, even while the object still exists.
 */
#include "features/home/live_search_dialog_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/text/digits.h"

#include <QRegularExpression>
#include <stdexcept>

namespace {

const QString kNoService = QStringLiteral("آدرس سرویس آماده نیست.");
const QString kSearchFailed = QStringLiteral("جستجو انجام نشد. دوباره تلاش کنید.");

} // namespace

LiveSearchDialogState::LiveSearchDialogState(QString apiBase, LiveSearchQuery query, QObject *parent)
    : QObject(parent), m_apiBase(std::move(apiBase)), m_query(std::move(query))
{ }

LiveSearchDialogState::~LiveSearchDialogState()
{
    m_debounce.cancel();
}

void LiveSearchDialogState::setText(const QString &text)
{
    m_text = text;
    if (m_closed)
        return;
    // Each edit discards the pending search, so quick typing sends just the last text.
    m_debounce.cancel();
    const QString trimmed = query();
    if (trimmed.size() >= kMinQueryLength) {
        const Guarded self(this);
        m_debounce = Scheduler::current().singleShot(kDebounce, this, [self, trimmed] {
            if (self && !self->m_closed)
                Detached::run(self.get(), self->runSearch(trimmed));
        });
        return;
    }
    // Text below the minimum length clears the display, and signals only if there was something to
    // clear.
    if (m_loading || !m_results.isEmpty() || m_error) {
        m_loading = false;
        m_error.reset();
        m_results.clear();
        Q_EMIT changed();
    }
}

void LiveSearchDialogState::markClosed()
{
    m_closed = true;
    m_debounce.cancel();
}

// Takes the query by value, because the coroutine outlives the timer callback that supplied it.
QCoro::Task<> LiveSearchDialogState::runSearch(QString query)
{
    const Guarded self(this);
    const QString base = m_apiBase.trimmed();
    if (base.isEmpty()) {
        m_loading = false;
        m_error = kNoService;
        m_results.clear();
        Q_EMIT changed();
        co_return;
    }
    // If search 2 starts while search 1 is waiting, m_searchSerial is 2 and the answer to search 1
    // fails the comparison below.
    const int serial = ++m_searchSerial;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();

    OrderedTextMap map;
    map.append({QStringLiteral("page"), QStringLiteral("1")});
    map.append({QStringLiteral("per_page"), QStringLiteral("12")});
    map.append({QStringLiteral("postsperpage"), QStringLiteral("12")});
    map.append({QStringLiteral("order"), QStringLiteral("newest")});
    map.append({QStringLiteral("post_type"), QStringLiteral("any")});
    map.append({QStringLiteral("str"), query});

    QList<QueryMediaItem> found;
    bool failed = false;
    try {
        // Thrown inside the try block, so a missing query function ends in the same error display
        // as a failed request.
        if (!m_query)
            throw std::runtime_error("no archive query");
        auto request = m_query(base, map);
        found = co_await std::move(request);
    } catch (...) {
        failed = true;
    }
    // Comes before the failure is handled, so an outdated search cannot show its error over newer
    // results either.
    if (!self || self->m_closed || self->m_searchSerial != serial)
        co_return;
    m_loading = false;
    if (failed) {
        m_error = kSearchFailed;
        m_results.clear();
    } else {
        m_error.reset();
        m_results = found.mid(0, kMaxResults);
    }
    Q_EMIT changed();
}

QString LiveSearchDialogState::composeMetaSubtitle(const std::optional<QString> &subtitle)
{
    const QString text = subtitle.value_or(QString()).trimmed();
    if (text.isEmpty())
        return QString();
    // Takes ASCII or Persian digits and runs on the original text, so the year keeps the script it
    // was written in.
    static const QRegularExpression yearPattern(QStringLiteral("سال\\s*:\\s*([0-9۰-۹]{4})"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression ratingPattern(QStringLiteral("IMDB\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)"),
                                                  QRegularExpression::CaseInsensitiveOption
                                                      | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch year = yearPattern.match(text);
    // The rating pattern accepts ASCII digits alone, hence the conversion first. It ignores case,
    // and the decimals are optional: "imdb: 7.8" gives 7.8 and "IMDB: 8" gives 8.
    const QRegularExpressionMatch rating = ratingPattern.match(Digits::toAscii(text, Digits::kPersianOnly));
    // With neither part found, the trimmed subtitle is shown whole; with one found, the rest of
    // the text is dropped.
    if (!year.hasMatch() && !rating.hasMatch())
        return text;
    QStringList parts;
    if (year.hasMatch())
        parts.append(QStringLiteral("سال: ") + year.captured(1).trimmed());
    if (rating.hasMatch())
        parts.append(QStringLiteral("IMDb: ") + rating.captured(1).trimmed());
    return parts.join(QStringLiteral("   "));
}
