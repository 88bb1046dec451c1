/*
 * Turns a title's loaded detail, its catalogue card and the page's local changes into the values
 * the page shows, and turns labels and values into archive searches. displayValues() is the main
 * path: it picks the first usable text from detail, then card, cleans it with the extract and
 * shown helpers and caps its length. hasValue() decides what is usable for much of this code, so a
 * change there reaches titles, info lines and genres alike. The seed functions return none when
 * their input can't make a search. Nothing here is stored between calls, and the detail may be
 * null until it is loaded.
 */
#include "features/title/title_display.h"

#include "core/text/bidi_text.h"
#include "core/text/digits.h"
#include "core/text/shown_text.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace TitleDisplay {

namespace {

// Stands in a text where there is no value. It is compared with the whole trimmed text, so a
// longer text that merely contains it still counts as a value.
const QString kNotRecorded = QStringLiteral("ثبت نشده");

QString orEmpty(const OptionalText &text)
{
    return text.value_or(QString());
}

// Splits a text at commas after the given separators became commas; trimmed, empty pieces dropped.
QStringList splitAtSeparators(QString text, const QStringList &separators)
{
    // Replacing first means one split serves every separator; a comma already in the text splits
    // too.
    for (const QString &s : separators)
        text.replace(s, QStringLiteral(","));
    QStringList out;
    for (const QString &piece : text.split(u','))
        if (!piece.trimmed().isEmpty())
            out.append(piece.trimmed());
    return out;
}

// The first value that counts (neither blank nor the placeholder "ثبت نشده"), trimmed: what the
// page reads from every text of the detail or the card.
OptionalText firstValue(const QList<OptionalText> &values)
{
    for (const OptionalText &v : values)
        if (hasValue(v))
            return v->trimmed();
    return std::nullopt;
}

} // namespace

QString tabLabel(SingleTab tab)
{
    switch (tab) {
    case SingleTab::related:
        return QStringLiteral("مطالب مرتبط");
    case SingleTab::download:
        return QStringLiteral("باکس دانلود");
    case SingleTab::moreInfo:
        return QStringLiteral("اطلاعات بیشتر");
    case SingleTab::userLists:
        return QStringLiteral("لیست های کاربران");
    case SingleTab::comments:
        return QStringLiteral("نظرات");
    }
    return QString();
}

// The first tab here is also the one resolvedActiveTab() falls back to.
QList<SingleTab> tabBarOrder()
{
    return {SingleTab::download, SingleTab::related, SingleTab::moreInfo, SingleTab::userLists, SingleTab::comments};
}

// The related tab goes only once a detail is there and has no related titles. With a null detail
// it stays, since that isn't known yet.
QList<SingleTab> availableTabsForDetail(const SingleDetail *detail)
{
    QList<SingleTab> tabs = tabBarOrder();
    if (detail && detail->related.isEmpty())
        tabs.removeAll(SingleTab::related);
    return tabs;
}

SingleTab resolvedActiveTab(SingleTab tab, const SingleDetail &detail)
{
    const QList<SingleTab> tabs = availableTabsForDetail(&detail);
    // first() always has a tab to return, because related is the only one that can be removed.
    return tabs.contains(tab) ? tab : tabs.first();
}

// Names the session for telling one login from another: user 42 gives "42:" and 64 hex digits. A
// new token changes the key even for the same user, and the token itself doesn't appear in it. A
// missing or invalid session is "guest".
QString sessionKey(const std::optional<Session> &session)
{
    if (!session || !session->isValid())
        return QStringLiteral("guest");
    const QByteArray digest =
        QCryptographicHash::hash(session->sessionToken.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::number(session->userId) + u':' + QString::fromLatin1(digest);
}

namespace {
// Joins title and release unless the title already holds it: "Dune" and "2021" give "Dune 2021",
// while "Dune 2021" and "2021" stay "Dune 2021". The shown function is applied only when two parts
// are joined, which shownSingleTitle() relies on.
QString titleAndRelease(const QString &title, const OptionalText &release, QString (*shown)(const QString &))
{
    const QString t = title.trimmed();
    const QString r = orEmpty(release).trimmed();
    if (!r.isEmpty() && !t.contains(r))
        return shown(t) + u' ' + shown(r);
    return t;
}
// Lets singleTitle() share the joining rule and still give plain text without direction marks.
QString asItIs(const QString &text)
{
    return text;
}
} // namespace

QString singleTitle(const QString &title, const OptionalText &release)
{
    return titleAndRelease(title, release, &asItIs);
}

QString shownSingleTitle(const QString &title, const OptionalText &release)
{
    const QString shown = titleAndRelease(title, release, &BidiText::isolate);
    // Without a leading first-strong isolate (U+2068) the title stands alone and sets the line's
    // direction itself. Otherwise a right-to-left or left-to-right mark is put in front.
    if (!shown.startsWith(QChar(0x2068)))
        return shown;
    // The line reads in the title's direction: nothing outside the isolates would tell it.
    return (title.isRightToLeft() ? QChar(0x200F) : QChar(0x200E)) + shown;
}

OptionalText extractYear(const OptionalText &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    // Takes the first year from 1900 to 2099 that stands as a whole word: "۱۳۹۸ - ۲۰۱۹" gives
    // "2019", and "20195" gives none. Digits are made ASCII first, so the result is ASCII too.
    static const QRegularExpression year(QStringLiteral("\\b(19|20)\\d{2}\\b"));
    const QRegularExpressionMatch m = year.match(Digits::toAscii(*text, Digits::kPersianAndArabicIndic));
    return m.hasMatch() ? OptionalText(m.captured(0)) : std::nullopt;
}

OptionalText extractImdbRate(const OptionalText &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    // The minus sign is captured so that "-5" can be refused; without it the search would find the
    // 5 and pass it as a rate.
    static const QRegularExpression number(QStringLiteral("(-?)([0-9]+(\\.[0-9]+)?)"));
    const QRegularExpressionMatch m = number.match(Digits::toAscii(*text, Digits::kPersianAndArabicIndic));
    if (!m.hasMatch() || !m.captured(1).isEmpty())
        return std::nullopt;
    bool ok = false;
    const double rate = m.captured(2).toDouble(&ok);
    if (!ok || rate > kMaxImdbRate)
        return std::nullopt;
    // Returns the matched text, not the parsed number, so "8.0/10" gives "8.0" with its decimal
    // kept.
    return m.captured(2);
}

namespace {
// The number a text holds alone (blanks, thousands commas and the given word aside, digits
// normalised), or none when it holds anything else.
std::optional<double> numberAlone(const QString &text, const QString &word = QString())
{
    // "1,234" gives 1234, and "۱۲۰ دقیقه" gives 120 when "دقیقه" is the word. "2 h" gives none, as
    // the pattern must cover the whole text.
    QString t = Digits::toAscii(text, Digits::kPersianAndArabicIndic);
    if (!word.isEmpty())
        t.remove(word);
    t.remove(u',');
    t.remove(u'\u066C'); // the Arabic thousands separator
    t = t.trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}
} // namespace

OptionalText runtimeWithMinute(const OptionalText &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QString t = text->trimmed();
    const QString minute = QStringLiteral("دقیقه");
    // The range is tested only when the text is a plain number of minutes, so "0 دقیقه" is refused
    // while a wording such as "1h 35m" goes through.
    if (const auto minutes = numberAlone(t, minute); minutes && (*minutes <= 0 || *minutes > kMaxRuntimeMinutes))
        return std::nullopt;
    // "95" becomes the isolated 95 followed by the Persian word for minute; a text that already
    // has the word is left alone.
    return t.contains(minute) ? t : BidiText::isolate(t) + QStringLiteral(" دقیقه");
}

OptionalText shownVoteCount(const OptionalText &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    // A text that isn't a plain number, such as "12K", skips the range test and is shown as sent,
    // up to the length cap.
    if (const auto votes = numberAlone(*text); votes && (*votes < 0 || *votes > kMaxShownVotes))
        return std::nullopt;
    return ShownText::capped(text->trimmed(), ShownText::kNameLength);
}

// Prefers the detail's genre list. The genre text, from the detail and then the card, is split
// only when that list has no usable entry.
QStringList genres(const SingleDetail *detail, const HomeMediaItem &card)
{
    QStringList out;
    if (detail)
        for (const QString &genre : detail->genres)
            if (hasValue(genre))
                out.append(genre);
    if (!out.isEmpty())
        return out;
    const OptionalText text = firstValue({detail ? detail->genresText : OptionalText(), card.genre});
    if (!text)
        return {};
    // The hyphen needs a blank on both sides to separate, so "Sci-Fi" stays one genre.
    out = splitAtSeparators(*text,
                            {QStringLiteral("•"), QStringLiteral("|"), QStringLiteral("،"), QStringLiteral(" - ")});
    // The placeholder may also be one piece among real genres, which the check on the whole text
    // can't catch.
    out.removeAll(kNotRecorded);
    return out;
}

// Splits a value into the items that can each open an archive search. Unlike genres(), it also
// separates at " / ", and "AC/DC" stays whole because the blanks are part of the separator.
QStringList splitArchiveItems(const OptionalText &text)
{
    const QString t = orEmpty(text).trimmed();
    if (t.isEmpty() || t == kNotRecorded)
        return {};
    return splitAtSeparators(
        t,
        {QStringLiteral("،"), QStringLiteral("|"), QStringLiteral("•"), QStringLiteral(" / "), QStringLiteral(" - ")});
}

bool hasValue(const OptionalText &text)
{
    const QString t = orEmpty(text).trimmed();
    return !t.isEmpty() && t != kNotRecorded;
}

// A type of "series" or "post" settles it, whatever the labels say. With another type, or no
// detail, a season or episode label on the detail or the card makes it a series.
bool isSeriesSingle(const SingleDetail *detail, const HomeMediaItem &card)
{
    const QString type = detail ? orEmpty(detail->type).trimmed().toLower() : QString();
    if (type == u"series")
        return true;
    if (type == u"post")
        return false;
    if (detail && (detail->seasonLabel || detail->episodeLabel))
        return true;
    return card.seasonLabel.has_value() || card.episodeLabel.has_value();
}

QList<MoreInfoLine> moreInfoLines(const MoreInfoValues &v)
{
    const OptionalText joinedGenres =
        v.genres.isEmpty() ? OptionalText() : OptionalText(v.genres.join(QStringLiteral("، ")));
    // The table's order is the order of the lines. Rows hold references, so joinedGenres has to be
    // a local that lives until the loop ends.
    const struct
    {
        const char16_t *label;
        const OptionalText &value;
        bool linked;
    } rows[] = {
        {u"قسمت", v.episodeLabel, false},
        {u"فصل", v.seasonLabel, false},
        {u"روزهای پخش", v.broadcastDays, false},
        {u"وضعیت", v.seriesStatus, false},
        {u"شبکه", v.network, false},
        {u"کشور", v.country, true},
        {u"سال انتشار", v.year, true},
        {u"ژانر", joinedGenres, true},
        {u"زبان", v.language, true},
        {u"امتیاز IMDb", v.imdbRate, false},
        {u"تعداد رای", v.imdbVotes, false},
        {u"ستارگان", v.stars, false},
        {u"رده سنی", v.ageRating, false},
        {u"خلاصه جوایز", v.awards, false},
    };
    QList<MoreInfoLine> out;
    for (const auto &row : rows)
        if (hasValue(row.value))
            out.append({QString::fromUtf16(row.label), row.value->trimmed(), row.linked});
    return out;
}

OptionalText archiveFieldForLabel(const QString &label)
{
    if (label == u"کشور" || label == u"ژانر" || label == u"ستارگان")
        return label;
    // The long label is shortened to the archive's field name; seedForField() accepts both forms.
    if (label == u"سال انتشار")
        return QStringLiteral("سال");
    return std::nullopt;
}

QString yearTextOf(const QString &text)
{
    if (const OptionalText year = extractYear(text))
        return *year;
    // Keeps years that extractYear() doesn't know: "۱۴۰۳" is outside 1900 to 2099 and comes back
    // as "1403".
    return Digits::toAscii(text, Digits::kPersianAndArabicIndic).trimmed();
}

// Builds the archive search for one label and value. A blank value gives none; a label that
// matches no field makes the value a text search instead of failing.
std::optional<ArchiveLaunchSeed> seedForField(const QString &rawLabel, const QString &rawValue)
{
    QString label = rawLabel;
    // Arabic yeh and kaf become their Persian forms, which look alike but differ in code. Without
    // this a label typed with Arabic letters would miss the comparisons below and fall through to
    // the text search.
    label.replace(QChar(0x064A), QChar(0x06CC)).replace(QChar(0x0643), QChar(0x06A9));
    label = label.trimmed();
    const QString value = rawValue.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    ArchiveLaunchSeed seed;
    if (label == u"ستارگان" || label == u"بازیگر") {
        seed.actor = value;
    } else if (label == u"کارگردان") {
        seed.director = value;
    } else if (label == u"نویسنده") {
        seed.writer = value;
    } else if (label == u"کشور") {
        seed.country = value;
        seed.section = ArchiveSeedSection::country;
    } else if (label == u"ژانر") {
        seed.genre = value;
        seed.section = ArchiveSeedSection::genre;
    } else if (label == u"زبان") {
        seed.language = value;
        seed.section = ArchiveSeedSection::language;
    } else if (label == u"سال" || label == u"سال انتشار") {
        // Both ends of the range get the same year, so 2019 finds just 2019.
        seed.minYear = seed.maxYear = yearTextOf(value);
    } else {
        seed.str = value;
    }
    return seed;
}

std::optional<ArchiveLaunchSeed> seedForGenre(const QString &genre)
{
    if (genre.trimmed().isEmpty())
        return std::nullopt;
    ArchiveLaunchSeed seed;
    seed.genre = genre.trimmed();
    seed.section = ArchiveSeedSection::genre;
    return seed;
}

// Takes the text as it is, without trimming or reading a year from it; yearTextOf() gives a
// suitable form.
std::optional<ArchiveLaunchSeed> seedForYear(const QString &yearText)
{
    if (yearText.isEmpty())
        return std::nullopt;
    ArchiveLaunchSeed seed;
    seed.minYear = seed.maxYear = yearText;
    return seed;
}

std::optional<ArchiveLaunchSeed> seedForUserList(const SingleUserListItem &list)
{
    if (list.listId <= 0)
        return std::nullopt;
    ArchiveLaunchSeed seed;
    // Clears the filters, so the list is opened by its id alone. An id of 0 or below has already
    // been refused.
    seed.clearFilters = true;
    seed.listId = list.listId;
    return seed;
}

std::optional<ArchiveLaunchSeed> seedForSearch(const QString &query)
{
    return ArchiveLaunchSeed::forSearch(query);
}

HomeMediaItem relatedTileCard(const SingleRelatedItem &r)
{
    HomeMediaItem item;
    item.id = QStringLiteral("related-") + QString::number(r.postId);
    item.title = r.title;
    item.posterUrl = orEmpty(r.posterUrl);
    item.postId = r.postId;
    // The text is joined unchecked, "8.1" giving "8.1/10"; displayValues() has already dropped
    // rates that hold no number.
    if (r.imdbRate)
        item.ratingText = *r.imdbRate + QStringLiteral("/10");
    item.genre = r.genre;
    item.releaseYear = r.release;
    return item;
}

// Builds a complete set of values from whatever is there. Texts come from the detail first and the
// card second; counts and the watchlist flag come from the overlay first and the detail second.
// With a null detail the card still fills the page, and the lists of cast, related titles and user
// lists stay untouched.
SingleDisplayValues displayValues(const SingleDetail *d, const HomeMediaItem &card, const SingleStateOverlay &s)
{
    using ShownText::capped;
    using ShownText::kLineLength;
    using ShownText::kNameLength;
    using ShownText::kNoticeLength;
    // Takes a pointer to a member so that the null check on the detail stands in one place; a null
    // detail reads as an empty text.
    const auto detailField = [d](OptionalText SingleDetail::*field) { return d ? d->*field : OptionalText(); };
    // A text of the detail alone: the placeholder counts as none.
    const auto detailValue = [&detailField](OptionalText SingleDetail::*field) {
        return capped(firstValue({detailField(field)}), kLineLength);
    };
    SingleDisplayValues v;
    v.loadError = s.loadError;
    v.posterUrl = orEmpty(firstValue({detailField(&SingleDetail::posterUrl), card.posterUrl}));
    // The poster serves as the backdrop when neither source has one.
    v.backdropUrl = orEmpty(firstValue({detailField(&SingleDetail::backdropUrl), card.backdropUrl, card.posterUrl}));
    // Worked out before the title because both title forms and the year below read it.
    const OptionalText release =
        capped(firstValue({detailField(&SingleDetail::release), card.releaseYear}), kNameLength);
    const QString title = capped(orEmpty(firstValue({detailField(&SingleDetail::title), card.title})), kNameLength);
    v.displayTitle = singleTitle(title, release);
    v.shownTitle = shownSingleTitle(title, release);
    v.faName = capped(firstValue({detailField(&SingleDetail::faName), card.faName}), kNameLength);
    v.plot = capped(firstValue({detailField(&SingleDetail::plot), card.description}), ShownText::kPlotLength)
                 .value_or(QStringLiteral("خلاصه داستان این عنوان هنوز ثبت نشده است."));
    // The source is chosen before the number is read: if the detail's text is usable but holds no
    // rate, the result is none and the card's rate isn't tried.
    v.imdbRate = extractImdbRate(firstValue({detailField(&SingleDetail::imdbRate), card.ratingText}));
    v.voteCount = shownVoteCount(firstValue({detailField(&SingleDetail::vote), card.vote}));
    v.runtime = runtimeWithMinute(
        capped(firstValue({detailField(&SingleDetail::durationText), card.durationText}), kNameLength));
    v.year = extractYear(release);
    for (const QString &genre : genres(d, card)) {
        // Tested before the append, so the list stops at exactly kMaxShownGenres.
        if (v.genres.size() == kMaxShownGenres)
            break;
        v.genres.append(capped(genre, kNameLength));
    }
    v.stars = capped(firstValue({detailField(&SingleDetail::stars), card.stars}), kLineLength);
    v.director = capped(firstValue({detailField(&SingleDetail::director), card.director}), kLineLength);
    v.writer = capped(firstValue({detailField(&SingleDetail::writer), card.writer}), kLineLength);
    v.country = capped(firstValue({detailField(&SingleDetail::country), card.country}), kLineLength);
    v.seriesStatus = detailValue(&SingleDetail::seriesStatus);
    v.network = detailValue(&SingleDetail::network);
    v.broadcastDays = detailValue(&SingleDetail::broadcastDays);
    v.language = detailValue(&SingleDetail::language);
    v.ageRating = detailValue(&SingleDetail::ageRating);
    v.awards = detailValue(&SingleDetail::awards);
    // value_or tests presence, not truth: an overlay of 0 or false still beats the detail, so a
    // title just taken off the watchlist shows as removed.
    v.satisfaction = s.satisfaction.value_or(d ? d->satisfaction : 0);
    v.totalVotes = s.totalVote.value_or(d ? d->totalVote : 0);
    v.likes = s.likedCount.value_or(d ? d->likedCount : 0);
    v.dislikes = s.dislikedCount.value_or(d ? d->dislikedCount : 0);
    v.inWatchlist = s.inWatchlist.value_or(d ? d->inWatchlist : false);
    v.watchlistBusy = s.watchlistBusy;
    v.userVote = s.postVote;
    v.isSeries = isSeriesSingle(d, card);
    v.activeTab = s.activeTab;
    v.tabs = availableTabsForDetail(d);
    // The lists are copied first and capped in the copy, as the detail is const and keeps its full
    // texts.
    if (d) {
        v.cast = d->cast;
        for (SingleCastItem &member : v.cast) {
            member.name = capped(member.name, kNameLength);
            member.role = capped(member.role, kNameLength);
        }
        v.related = d->related;
        for (SingleRelatedItem &item : v.related) {
            item.title = capped(item.title, kNameLength);
            item.genre = capped(item.genre, kNameLength);
            item.release = capped(item.release, kNameLength);
            // A tile shows the rate as sent, over ten; a text that holds no rate shows none.
            item.imdbRate = extractImdbRate(item.imdbRate) ? capped(item.imdbRate, kNameLength) : std::nullopt;
        }
        v.lists = d->includedLists;
        for (SingleUserListItem &list : v.lists) {
            list.title = capped(list.title, kNameLength);
            list.author = capped(list.author, kNameLength);
            list.date = capped(list.date, kNameLength);
        }
        v.commentCount = d->commentCount;
        v.lastCommentAuthor = capped(firstValue({d->lastCommentAuthor}), kNameLength);
        v.lastCommentText = capped(firstValue({d->lastCommentText}), kNoticeLength);
        v.notice1 = capped(firstValue({d->notice1}), kNoticeLength);
        v.notice2 = capped(firstValue({d->notice2}), kNoticeLength);
        v.trailerUrl = firstValue({d->trailerUrl});
    }
    // Kept outside the block above because the card can supply both labels before a detail is
    // loaded.
    v.seasonLabel = capped(firstValue({detailField(&SingleDetail::seasonLabel), card.seasonLabel}), kNameLength);
    v.episodeLabel = capped(firstValue({detailField(&SingleDetail::episodeLabel), card.episodeLabel}), kNameLength);
    return v;
}

} // namespace TitleDisplay
