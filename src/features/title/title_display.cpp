#include "features/title/title_display.h"

#include "core/text/bidi_text.h"
#include "core/text/digits.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace TitleDisplay {

namespace {

const QString kNotRecorded = QStringLiteral("ثبت نشده");

QString orEmpty(const OptionalText &text)
{
    return text.value_or(QString());
}

// Splits a text at commas after the given separators became commas; trimmed, empty pieces dropped.
QStringList splitAtSeparators(QString text, const QStringList &separators)
{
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

QList<SingleTab> tabBarOrder()
{
    return {SingleTab::download, SingleTab::related, SingleTab::moreInfo, SingleTab::userLists, SingleTab::comments};
}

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
    return tabs.contains(tab) ? tab : tabs.first();
}

QString sessionKey(const std::optional<Session> &session)
{
    if (!session || !session->isValid())
        return QStringLiteral("guest");
    const QByteArray digest =
        QCryptographicHash::hash(session->sessionToken.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::number(session->userId) + u':' + QString::fromLatin1(digest);
}

namespace {
QString titleAndRelease(const QString &title, const OptionalText &release, QString (*shown)(const QString &))
{
    const QString t = title.trimmed();
    const QString r = orEmpty(release).trimmed();
    if (!r.isEmpty() && !t.contains(r))
        return shown(t) + u' ' + shown(r);
    return t;
}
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
    if (!shown.startsWith(QChar(0x2068)))
        return shown;
    // The line reads in the title's direction: nothing outside the isolates would tell it.
    return (title.isRightToLeft() ? QChar(0x200F) : QChar(0x200E)) + shown;
}

OptionalText extractYear(const OptionalText &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    static const QRegularExpression year(QStringLiteral("\\b(19|20)\\d{2}\\b"));
    const QRegularExpressionMatch m = year.match(Digits::toAscii(*text, Digits::kPersianAndArabicIndic));
    return m.hasMatch() ? OptionalText(m.captured(0)) : std::nullopt;
}

OptionalText extractImdbRate(const OptionalText &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    static const QRegularExpression number(QStringLiteral("[0-9]+(\\.[0-9]+)?"));
    const QRegularExpressionMatch m = number.match(Digits::toAscii(*text, Digits::kPersianAndArabicIndic));
    return m.hasMatch() ? OptionalText(m.captured(0)) : std::nullopt;
}

OptionalText runtimeWithMinute(const OptionalText &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QString t = text->trimmed();
    return t.contains(QStringLiteral("دقیقه")) ? t : BidiText::isolate(t) + QStringLiteral(" دقیقه");
}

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
    out = splitAtSeparators(*text,
                            {QStringLiteral("•"), QStringLiteral("|"), QStringLiteral("،"), QStringLiteral(" - ")});
    out.removeAll(kNotRecorded);
    return out;
}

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
    if (label == u"سال انتشار")
        return QStringLiteral("سال");
    return std::nullopt;
}

QString yearTextOf(const QString &text)
{
    if (const OptionalText year = extractYear(text))
        return *year;
    return Digits::toAscii(text, Digits::kPersianAndArabicIndic).trimmed();
}

std::optional<ArchiveLaunchSeed> seedForField(const QString &rawLabel, const QString &rawValue)
{
    QString label = rawLabel;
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
    if (r.imdbRate)
        item.ratingText = *r.imdbRate + QStringLiteral("/10");
    item.genre = r.genre;
    item.releaseYear = r.release;
    return item;
}

SingleDisplayValues displayValues(const SingleDetail *d, const HomeMediaItem &card, const SingleStateOverlay &s)
{
    const auto detailField = [d](OptionalText SingleDetail::*field) { return d ? d->*field : OptionalText(); };
    // A text of the detail alone: the placeholder counts as none.
    const auto detailValue = [&detailField](OptionalText SingleDetail::*field) {
        return firstValue({detailField(field)});
    };
    SingleDisplayValues v;
    v.loadError = s.loadError;
    v.posterUrl = orEmpty(firstValue({detailField(&SingleDetail::posterUrl), card.posterUrl}));
    v.backdropUrl = orEmpty(firstValue({detailField(&SingleDetail::backdropUrl), card.backdropUrl, card.posterUrl}));
    const OptionalText release = firstValue({detailField(&SingleDetail::release), card.releaseYear});
    const QString title = orEmpty(firstValue({detailField(&SingleDetail::title), card.title}));
    v.displayTitle = singleTitle(title, release);
    v.shownTitle = shownSingleTitle(title, release);
    v.faName = firstValue({detailField(&SingleDetail::faName), card.faName});
    v.plot = firstValue({detailField(&SingleDetail::plot), card.description})
                 .value_or(QStringLiteral("خلاصه داستان این عنوان هنوز ثبت نشده است."));
    v.imdbRate = extractImdbRate(firstValue({detailField(&SingleDetail::imdbRate), card.ratingText}));
    v.voteCount = firstValue({detailField(&SingleDetail::vote), card.vote});
    v.runtime = runtimeWithMinute(firstValue({detailField(&SingleDetail::durationText), card.durationText}));
    v.year = extractYear(release);
    v.genres = genres(d, card);
    v.stars = firstValue({detailField(&SingleDetail::stars), card.stars});
    v.director = firstValue({detailField(&SingleDetail::director), card.director});
    v.writer = firstValue({detailField(&SingleDetail::writer), card.writer});
    v.country = firstValue({detailField(&SingleDetail::country), card.country});
    v.seriesStatus = detailValue(&SingleDetail::seriesStatus);
    v.network = detailValue(&SingleDetail::network);
    v.broadcastDays = detailValue(&SingleDetail::broadcastDays);
    v.language = detailValue(&SingleDetail::language);
    v.ageRating = detailValue(&SingleDetail::ageRating);
    v.awards = detailValue(&SingleDetail::awards);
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
    if (d) {
        v.cast = d->cast;
        v.related = d->related;
        v.lists = d->includedLists;
        v.commentCount = d->commentCount;
        v.lastCommentAuthor = firstValue({d->lastCommentAuthor});
        v.lastCommentText = firstValue({d->lastCommentText});
        v.notice1 = firstValue({d->notice1});
        v.notice2 = firstValue({d->notice2});
        v.trailerUrl = firstValue({d->trailerUrl});
    }
    v.seasonLabel = firstValue({detailField(&SingleDetail::seasonLabel), card.seasonLabel});
    v.episodeLabel = firstValue({detailField(&SingleDetail::episodeLabel), card.episodeLabel});
    return v;
}

} // namespace TitleDisplay
