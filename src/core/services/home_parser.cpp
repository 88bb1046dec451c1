#include "core/services/home_parser.h"

#include "core/json/json_text.h"
#include "core/json/lenient.h"
#include "core/text/bidi_text.h"
#include "core/text/digits.h"

#include "core/json/format_error.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <array>
#include <bit>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace json = boost::json;
using Lenient::readPostId;
using Lenient::readText;

namespace {

const QString kPlaceholderDescription = QStringLiteral("اطلاعات تکمیلی این عنوان به زودی نمایش داده می شود");
const QString kDefaultMetaLine = QStringLiteral("فیلم و سریال");
const QString kMetaSeparator = QStringLiteral(" \u2022 ");

// A list in the payload is an array; any other value is no list (no cards, no widgets).
bool readList(const json::value *value, std::vector<const json::value *> &out)
{
    out.clear();
    const json::array *a = value ? value->if_array() : nullptr;
    if (!a)
        return false;
    out.reserve(a->size());
    for (const json::value &v : *a)
        out.push_back(&v);
    return true;
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isAsciiWord(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}

// Where the first match of -?\d+(\.\d+)? lies in a text whose digits are already ASCII.
bool tokenSpan(const QString &t, qsizetype &start, qsizetype &length)
{
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype p = i;
        if (t[i] == u'-' && i + 1 < n && isAsciiDigit(t[i + 1]))
            p = i + 1;
        else if (!isAsciiDigit(t[i]))
            continue;
        while (p < n && isAsciiDigit(t[p]))
            ++p;
        if (p + 1 < n && t[p] == u'.' && isAsciiDigit(t[p + 1])) {
            p += 2;
            while (p < n && isAsciiDigit(t[p]))
                ++p;
        }
        start = i;
        length = p - i;
        return true;
    }
    return false;
}

// The first match of -?\d+(\.\d+)? after digit normalisation, unchanged.
std::optional<QString> numberToken(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QString t = Digits::toAscii(*text, Digits::kPersianAndArabicIndic);
    qsizetype start = 0;
    qsizetype length = 0;
    if (!tokenSpan(t, start, length))
        return std::nullopt;
    return t.mid(start, length);
}

// The first four-digit year 19xx or 20xx standing alone (ASCII word boundaries on both sides).
std::optional<QString> yearText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = Digits::toAscii(*text, Digits::kPersianAndArabicIndic);
    const qsizetype n = t.size();
    for (qsizetype i = 0; i + 4 <= n; ++i) {
        if (!isAsciiDigit(t[i]) || !isAsciiDigit(t[i + 1]) || !isAsciiDigit(t[i + 2]) || !isAsciiDigit(t[i + 3]))
            continue;
        const bool century = (t[i] == u'1' && t[i + 1] == u'9') || (t[i] == u'2' && t[i + 1] == u'0');
        if (!century)
            continue;
        if (i > 0 && isAsciiWord(t[i - 1]))
            continue;
        if (i + 4 < n && isAsciiWord(t[i + 4]))
            continue;
        return t.mid(i, 4);
    }
    return std::nullopt;
}

// A rating from 0 to 10 with exactly one decimal (an exact tie rounds up) and "/10".
std::optional<QString> ratingText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = Digits::toAscii(*text, Digits::kPersianAndArabicIndic);
    qsizetype start = 0;
    qsizetype length = 0;
    if (!tokenSpan(t, start, length))
        return std::nullopt;
    char token[64];
    const qsizetype n = std::min<qsizetype>(length, qsizetype(sizeof token));
    for (qsizetype i = 0; i < n; ++i)
        token[i] = char(t[start + i].unicode());
    double v = 0;
    std::from_chars(token, token + n, v);
    if (!(v > 0))
        v = 0;
    if (v > 10)
        v = 10;
    // Round to tenths on the exact value of v: r = 10 v rounded, err the rounding's exact remainder.
    // An exact tie (7.25) rounds up; 7.35, a little below its tie in binary, rounds down.
    const double r = v * 10.0;
    const double err = std::fma(v, 10.0, -r);
    const double f = std::floor(r);
    const double d = r - f;
    const int tenths = int(f) + ((d > 0.5 || (d == 0.5 && err >= 0)) ? 1 : 0);
    char out[16];
    char *end = std::to_chars(out, out + 8, tenths / 10).ptr;
    *end++ = '.';
    *end++ = char('0' + tenths % 10);
    for (const char c : {'/', '1', '0'})
        *end++ = c;
    return QString::fromLatin1(out, end - out);
}

// A quick hash for the short texts the cards share, eight bytes at a step: these keys are a few
// dozen bytes, where the library's general hash costs more than the lookup saves.
struct ShortTextHash
{
    size_t operator()(std::string_view text) const noexcept
    {
        constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
        uint64_t h = uint64_t(text.size()) * kMix;
        const char *p = text.data();
        size_t left = text.size();
        for (; left >= 8; p += 8, left -= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            h = std::rotl((h ^ word) * kMix, 29);
        }
        if (left > 0) {
            uint64_t word = 0;
            std::memcpy(&word, p, left);
            h = std::rotl((h ^ word) * kMix, 29);
        }
        return size_t(h ^ (h >> 32));
    }
};

// A text as read, with what names its value: equal texts of one payload that the table keeps have
// the same `kept`, and no text has that of kAbsent. Null `kept`: a text the table does not keep.
struct ReadText
{
    std::optional<QString> text;
    const void *kept = nullptr;
};

// Texts by their bytes, looked up without a node per entry: open addressing with linear probing
// over a power-of-two table of hashes and keys. The texts live in a deque, where they stay put, so
// that an entry's address names its text for the table's life.
class TextTable
{
public:
    // The text kept for these bytes, made by `make` the first time they are asked for.
    template<typename Make>
    const std::optional<QString> &find(std::string_view key, Make &&make)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        const uint64_t hash = ShortTextHash()(key);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (!slot.text) {
                slot = Slot{hash, key, &m_texts.emplace_back(make())};
                ++m_used;
                return *slot.text;
            }
            if (slot.hash == hash && sameBytes(slot.key, key))
                return *slot.text;
        }
    }

private:
    struct Slot
    {
        uint64_t hash = 0;
        std::string_view key;
        const std::optional<QString> *text = nullptr;
    };

    static bool sameBytes(std::string_view a, std::string_view b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }

    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(64, old.size() * 2), Slot{});
        const size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (!slot.text)
                continue;
            size_t i = slot.hash & mask;
            while (m_slots[i].text)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
    std::deque<std::optional<QString>> m_texts;
};

// The texts that many cards of one feed share (genres, countries, people, running times, release
// dates, ratings): each is read once per payload, and the cards that hold it share the one copy;
// what is made of such texts alone (a year, a rating, the meta line) is made once too. The keys
// point into the parsed value, which outlives the table.
class SharedTexts
{
public:
    // As readText.
    ReadText read(const json::value *value)
    {
        const json::string *s = value ? value->if_string() : nullptr;
        if (!s || s->size() > kLongest) {
            ReadText out{readText(value)};
            out.kept = out.text ? nullptr : &kAbsent;
            return out;
        }
        const std::optional<QString> &kept =
            m_texts.find(std::string_view(s->data(), s->size()), [value] { return readText(value); });
        return {kept, kept ? static_cast<const void *>(&kept) : &kAbsent};
    }

    // What `make` gives from the texts named by `kept`, made once for each set of texts. Nothing
    // is kept for a text the table does not keep.
    template<size_t N, typename Make>
    std::optional<QString> derived(int kind, const std::array<const void *, N> &kept, Make &&make)
    {
        static_assert(N <= 3);
        Key key{kind, {}};
        for (size_t i = 0; i < N; ++i) {
            if (!kept[i])
                return make();
            key.kept[i] = kept[i];
        }
        auto found = m_derived.find(key);
        if (found == m_derived.end())
            found = m_derived.emplace(key, make()).first;
        return found->second;
    }

private:
    static constexpr char kAbsent = 0;

    struct Key
    {
        int kind;
        std::array<const void *, 3> kept;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const noexcept
        {
            size_t h = size_t(k.kind);
            for (const void *p : k.kept)
                h = h * 1000003u ^ std::hash<const void *>()(p);
            return h;
        }
    };

    // Longer texts are seldom shared and cost more to look up than to read.
    static constexpr size_t kLongest = 160;
    TextTable m_texts;
    std::unordered_map<Key, std::optional<QString>, KeyHash> m_derived;
};

enum DerivedKind { kYearOf, kRatingOf, kMetaOf };

// "release • genre • IMDB rate", each server text isolated so its direction controls end with it;
// a single text stands alone. None when no part is there.
std::optional<QString> metaLineOf(const std::optional<QString> &release, const std::optional<QString> &genre,
                                  const std::optional<QString> &imdb)
{
    const QString *metaParts[2] = {};
    int metaCount = 0;
    if (release)
        metaParts[metaCount++] = &*release;
    if (genre)
        metaParts[metaCount++] = &*genre;
    QString meta;
    if (metaCount == 1 && !imdb) {
        meta = *metaParts[0];
    } else {
        // One allocation for the whole line: each part with its two isolate marks and a separator.
        qsizetype length = imdb ? imdb->size() + 5 + 2 + kMetaSeparator.size() : 0;
        for (int k = 0; k < metaCount; ++k)
            length += metaParts[k]->size() + 2 + kMetaSeparator.size();
        meta.reserve(length);
        for (int k = 0; k < metaCount; ++k) {
            if (!meta.isEmpty())
                meta += kMetaSeparator;
            BidiText::appendIsolated(meta, *metaParts[k]);
        }
        if (imdb) {
            if (!meta.isEmpty())
                meta += kMetaSeparator;
            meta += QLatin1String("IMDB ");
            BidiText::appendIsolated(meta, *imdb);
        }
    }
    if (meta.isEmpty())
        return std::nullopt;
    return meta;
}

// The card keys that are read, found in one walk over the card object.
enum CardKey {
    kPostId,
    kTitle,
    kFaName,
    kThumbnail,
    kWallpaper,
    kRelease,
    kImdbRate,
    kVote,
    kFaPlot,
    kGenre,
    kCountry,
    kStars,
    kDirector,
    kWriter,
    kTime,
    kSeason,
    kPart,
    kCardKeyCount
};
constexpr std::string_view kCardKeyNames[kCardKeyCount] = {
    "postID", "title",   "fa_name", "thumbnail", "wallpaper", "release", "imdb_rate", "vote", "fa_plot",
    "genre",  "country", "stars",   "director",  "writer",    "time",    "season",    "part"};

// Byte for byte, written out: the keys are a few bytes long and most comparisons differ in length.
bool sameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Fills a card record made in place in its list (a record of twenty texts is not moved).
void buildCard(const json::object &card, qsizetype j, HomeMediaItem &item, SharedTexts &shared)
{
    const json::value *slot[kCardKeyCount] = {};
    // The service sends the keys in one order: each is looked for first where the last one was
    // found, and only then among all the others.
    int next = 0;
    for (const auto &kv : card) {
        const std::string_view key(kv.key().data(), kv.key().size());
        for (int n = 0; n < kCardKeyCount; ++n) {
            const int k = (next + n) % kCardKeyCount;
            if (sameKey(key, kCardKeyNames[k])) {
                // A repeated key: the last one holds, as in a lookup of the parsed object.
                slot[k] = &kv.value();
                next = k + 1;
                break;
            }
        }
    }

    const json::value *rawId = slot[kPostId];
    if (rawId && rawId->is_int64()) {
        // The usual whole-number id, written without the intermediate texts.
        char text[48];
        char *end = std::to_chars(text, text + 24, rawId->get_int64()).ptr;
        *end++ = '-';
        end = std::to_chars(end, text + sizeof text, static_cast<long long>(j)).ptr;
        item.id = QString::fromLatin1(text, end - text);
    } else {
        const QString idText = (!rawId || rawId->is_null()) ? QStringLiteral("x") : JsonText::textForm(*rawId);
        item.id = idText + u'-' + QString::number(j);
    }

    const std::optional<QString> title = readText(slot[kTitle]);
    const std::optional<QString> faName = readText(slot[kFaName]);
    item.title = title ? *title : faName ? *faName : QStringLiteral("Untitled ") + QString::number(j + 1);
    item.posterUrl = readText(slot[kThumbnail]).value_or(QString());
    item.postId = readPostId(rawId);
    item.faName = faName;
    item.description = readText(slot[kFaPlot]).value_or(kPlaceholderDescription);

    const ReadText release = shared.read(slot[kRelease]);
    const ReadText genre = shared.read(slot[kGenre]);
    const ReadText imdb = shared.read(slot[kImdbRate]);
    const std::optional<QString> vote = readText(slot[kVote]);
    item.metaLine = shared
                        .derived(kMetaOf, std::array{release.kept, genre.kept, imdb.kept},
                                 [&] { return metaLineOf(release.text, genre.text, imdb.text); })
                        .value_or(kDefaultMetaLine);
    if (imdb.text)
        item.ratingText = shared.derived(kRatingOf, std::array{imdb.kept}, [&] { return ratingText(imdb.text); });
    else
        item.ratingText = ratingText(vote);
    item.vote = vote;
    item.genre = genre.text;
    item.country = shared.read(slot[kCountry]).text;
    item.stars = shared.read(slot[kStars]).text;
    item.director = shared.read(slot[kDirector]).text;
    item.writer = shared.read(slot[kWriter]).text;
    item.durationText = shared.read(slot[kTime]).text;
    item.year = shared.derived(kYearOf, std::array{release.kept}, [&] { return yearText(release.text); });
    item.releaseYear = item.year;
    if (const auto season = numberToken(readText(slot[kSeason])))
        item.seasonLabel = QStringLiteral("فصل ") + *season;
    if (const auto part = numberToken(readText(slot[kPart])))
        item.episodeLabel = QStringLiteral("قسمت ") + *part;
    item.backdropUrl = readText(slot[kWallpaper]);
}

std::optional<QString> encodeArchiveParams(const json::object &widget)
{
    const json::value *v = JsonText::find(widget, "s_params");
    if (!v || v->is_null())
        return std::nullopt;
    QString t = v->is_string() ? JsonText::toQString(v->get_string()).trimmed() : JsonText::compact(*v).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

bool isUpdatedSeries(const QString &title, const QString &kind)
{
    const QString lower = title.toLower();
    if (lower.contains(QStringLiteral("سریال")) && lower.contains(QStringLiteral("بروز")))
        return true;
    return kind.contains(QLatin1String("updated")) || kind.contains(QLatin1String("serial_update"))
        || kind.contains(QLatin1String("series_update"));
}

// The widget list: root "home_widgets", else "home_widgets" under root "data", "result" or "home".
bool findWidgets(const json::value &root, std::vector<const json::value *> &out)
{
    const json::object *o = root.if_object();
    if (!o)
        return false;
    if (readList(JsonText::find(*o, "home_widgets"), out))
        return true;
    for (const char *wrapper : {"data", "result", "home"}) {
        const json::value *w = JsonText::find(*o, wrapper);
        if (!w || !w->is_object())
            continue;
        if (readList(JsonText::find(w->get_object(), "home_widgets"), out))
            return true;
    }
    return false;
}

} // namespace

HomeFeedSection HomeParser::fallbackSection()
{
    HomeMediaItem card;
    card.id = QStringLiteral("fallback-1");
    card.title = QStringLiteral("Tarvio TV");
    card.description = QStringLiteral("داده صفحه اصلی دریافت نشد. اتصال سرور را بررسی کنید.");
    card.metaLine = QStringLiteral("سینما و سریال");
    HomeRail rail;
    rail.id = QStringLiteral("fallback-featured");
    rail.title = QStringLiteral("پیشنهادی برای شما");
    rail.layout = HomeRailLayout::row;
    rail.items = {card};
    return HomeFeedSection::rail(std::move(rail));
}

QList<HomeFeedSection> HomeParser::sectionsFromJson(const json::value &root)
{
    QList<HomeFeedSection> sections;
    std::vector<const json::value *> widgets;
    std::vector<const json::value *> cards;
    SharedTexts shared;
    if (findWidgets(root, widgets)) {
        for (size_t i = 0; i < widgets.size(); ++i) {
            const json::object *widget = widgets[i]->if_object();
            if (!widget)
                continue;
            const QString kind = readText(*widget, "type").value_or(QStringLiteral("rail")).toLower();
            const std::optional<QString> title = readText(*widget, "title");
            const std::optional<QString> text = readText(*widget, "text");
            if (kind == u"text") {
                if (title || text)
                    sections.append(HomeFeedSection::text(HomeTextWidget{text.value_or(QString())}));
                continue;
            }
            QList<HomeMediaItem> items;
            if (readList(JsonText::find(*widget, "data"), cards)) {
                items.reserve(qsizetype(cards.size()));
                for (size_t j = 0; j < cards.size(); ++j)
                    if (const json::object *card = cards[j]->if_object())
                        buildCard(*card, qsizetype(j), items.emplaceBack(), shared);
            }
            if (items.isEmpty())
                continue;
            HomeRail rail;
            rail.id = kind + u'-' + QString::number(i);
            rail.title = title ? *title : text ? *text : QStringLiteral("ویجت ") + QString::number(i + 1);
            rail.layout = isUpdatedSeries(rail.title, kind) ? HomeRailLayout::updatedSeriesGrid : HomeRailLayout::row;
            rail.items = std::move(items);
            rail.archiveParams = encodeArchiveParams(*widget);
            sections.append(HomeFeedSection::rail(std::move(rail)));
        }
    }
    if (sections.isEmpty())
        sections.append(fallbackSection());
    return sections;
}

QList<HomeRail> HomeParser::railsOf(const QList<HomeFeedSection> &sections)
{
    QList<HomeRail> rails;
    for (const HomeFeedSection &s : sections)
        if (s.type == HomeFeedSectionType::rail && s.homeRail)
            rails.append(*s.homeRail);
    return rails;
}

QList<HomeFeedSection> HomeParser::parseSections(const QString &text) const
{
    const QByteArray utf8 = text.toUtf8();
    return parseSections(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QList<HomeFeedSection> HomeParser::parseSections(std::string_view utf8) const
{
    // The decoded value lives only while the records are built: one arena for all of it.
    json::monotonic_resource arena;
    const json::value root = JsonText::parse(utf8, &arena);
    return sectionsFromJson(root);
}

QList<HomeRail> HomeParser::parseRails(const QString &text) const
{
    return railsOf(parseSections(text));
}

HomeParser::Feed HomeParser::parseFeed(const QString &text) const
{
    Feed feed;
    feed.sections = parseSections(text);
    feed.rails = railsOf(feed.sections);
    return feed;
}

HomeParser::Feed HomeParser::parseFeed(std::string_view utf8) const
{
    Feed feed;
    feed.sections = parseSections(utf8);
    feed.rails = railsOf(feed.sections);
    return feed;
}
