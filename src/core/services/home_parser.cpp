#include "core/services/home_parser.h"

#include "core/services/home_card_texts.h"
#include "core/json/json_text.h"
#include "core/json/lenient.h"
#include "core/text/bidi_text.h"
#include "core/text/digits.h"

#include "core/json/format_error.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_stack.hpp>
#include <array>
#include <bit>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace json = boost::json;
using namespace HomeCardTexts;
using Lenient::readPostId;
using Lenient::readText;

namespace {

const QString kPlaceholderDescription = QStringLiteral("اطلاعات تکمیلی این عنوان به زودی نمایش داده می شود");
const QString kDefaultMetaLine = QStringLiteral("فیلم و سریال");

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

// A field's value as read: a text by its UTF-8 bytes, or any other value; neither when absent. The
// bytes and the value live as long as the answer's reading.
struct Field
{
    std::string_view text;
    const json::value *value = nullptr;
    bool isText = false;

    bool present() const { return isText || value; }
};

Field fieldOf(const json::value *value)
{
    if (!value)
        return {};
    if (const json::string *s = value->if_string())
        return {std::string_view(s->data(), s->size()), nullptr, true};
    return {{}, value, false};
}

std::optional<QString> readField(const Field &field)
{
    return field.isText ? readText(field.text) : readText(field.value);
}

// The field's value, made whole for a reader of values when it is a text (seldom: an id).
template<typename F>
auto withValue(const Field &field, F &&f)
{
    if (!field.isText)
        return f(field.value);
    const json::value text(json::string_view(field.text.data(), field.text.size()));
    return f(&text);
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
// point into the answer's bytes (or its parsed value), which outlive the table.
class SharedTexts
{
public:
    // As readField.
    ReadText read(const Field &field)
    {
        if (!field.isText || field.text.size() > kLongest) {
            ReadText out{readField(field)};
            out.kept = out.text ? nullptr : &kAbsent;
            return out;
        }
        const std::optional<QString> &kept = m_texts.find(field.text, [&field] { return readText(field.text); });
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
        return m_derived.find(key, make);
    }

private:
    static constexpr char kAbsent = 0;

    struct Key
    {
        int kind;
        std::array<const void *, 3> kept;
        bool operator==(const Key &) const = default;
    };

    // What was made for each key, in open addressing as TextTable keeps its texts.
    class DerivedTable
    {
    public:
        template<typename Make>
        const std::optional<QString> &find(const Key &key, Make &&make)
        {
            if ((m_used + 1) * 2 > m_slots.size())
                grow();
            const uint64_t hash = hashOf(key);
            const size_t mask = m_slots.size() - 1;
            for (size_t i = hash & mask;; i = (i + 1) & mask) {
                Slot &slot = m_slots[i];
                if (!slot.made) {
                    slot = Slot{key, &m_made.emplace_back(make())};
                    ++m_used;
                    return *slot.made;
                }
                if (slot.key == key)
                    return *slot.made;
            }
        }

    private:
        struct Slot
        {
            Key key{};
            const std::optional<QString> *made = nullptr;
        };

        static uint64_t hashOf(const Key &key)
        {
            constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
            uint64_t h = uint64_t(key.kind) * kMix;
            for (const void *p : key.kept)
                h = std::rotl((h ^ uint64_t(reinterpret_cast<uintptr_t>(p))) * kMix, 29);
            return h ^ (h >> 32);
        }

        void grow()
        {
            std::vector<Slot> old = std::move(m_slots);
            m_slots.assign(std::max<size_t>(64, old.size() * 2), Slot{});
            const size_t mask = m_slots.size() - 1;
            for (const Slot &slot : old) {
                if (!slot.made)
                    continue;
                size_t i = hashOf(slot.key) & mask;
                while (m_slots[i].made)
                    i = (i + 1) & mask;
                m_slots[i] = slot;
            }
        }

        std::vector<Slot> m_slots;
        size_t m_used = 0;
        std::deque<std::optional<QString>> m_made;
    };

    // Longer texts are seldom shared and cost more to look up than to read.
    static constexpr size_t kLongest = 160;
    TextTable m_texts;
    DerivedTable m_derived;
};

enum DerivedKind { kYearOf, kRatingOf, kMetaOf, kSeasonLabelOf, kEpisodeLabelOf };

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

// The index of a card key; kCardKeyCount for any other key. The service sends the keys in one
// order: each is looked for first where the last one was found (`next`), then among the others.
int cardKeyIndex(std::string_view key, int &next)
{
    for (int n = 0; n < kCardKeyCount; ++n) {
        const int k = (next + n) % kCardKeyCount;
        if (sameKey(key, kCardKeyNames[k])) {
            next = k + 1;
            return k;
        }
    }
    return kCardKeyCount;
}

// Fills a card record made in place in its list (a record of twenty texts is not moved).
void buildCard(const Field (&slot)[kCardKeyCount], qsizetype j, HomeMediaItem &item, SharedTexts &shared)
{
    const Field &rawId = slot[kPostId];
    if (rawId.value && rawId.value->is_int64()) {
        // The usual whole-number id, written without the intermediate texts.
        char text[48];
        char *end = std::to_chars(text, text + 24, rawId.value->get_int64()).ptr;
        *end++ = '-';
        end = std::to_chars(end, text + sizeof text, static_cast<long long>(j)).ptr;
        item.id = QString::fromLatin1(text, end - text);
    } else {
        const QString idText = rawId.isText
            ? JsonText::toQString(json::string_view(rawId.text.data(), rawId.text.size()))
            : (!rawId.value || rawId.value->is_null()) ? QStringLiteral("x")
                                                       : JsonText::textForm(*rawId.value);
        item.id = idText + u'-' + QString::number(j);
    }

    const std::optional<QString> title = readField(slot[kTitle]);
    const std::optional<QString> faName = readField(slot[kFaName]);
    item.title = title ? *title : faName ? *faName : QStringLiteral("Untitled ") + QString::number(j + 1);
    item.posterUrl = readField(slot[kThumbnail]).value_or(QString());
    item.postId = withValue(rawId, [](const json::value *v) { return readPostId(v); });
    item.faName = faName;
    item.description = readField(slot[kFaPlot]).value_or(kPlaceholderDescription);

    const ReadText release = shared.read(slot[kRelease]);
    const ReadText genre = shared.read(slot[kGenre]);
    const ReadText imdb = shared.read(slot[kImdbRate]);
    const std::optional<QString> vote = readField(slot[kVote]);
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
    // Seasons and episodes repeat from card to card: each label is made once for its text.
    const ReadText season = shared.read(slot[kSeason]);
    item.seasonLabel = shared.derived(kSeasonLabelOf, std::array{season.kept}, [&]() -> std::optional<QString> {
        if (const auto number = numberToken(season.text))
            return QStringLiteral("فصل ") + *number;
        return std::nullopt;
    });
    const ReadText part = shared.read(slot[kPart]);
    item.episodeLabel = shared.derived(kEpisodeLabelOf, std::array{part.kept}, [&]() -> std::optional<QString> {
        if (const auto number = numberToken(part.text))
            return QStringLiteral("قسمت ") + *number;
        return std::nullopt;
    });
    item.backdropUrl = readField(slot[kWallpaper]);
}

std::optional<QString> encodeArchiveParams(const Field &params)
{
    if (!params.present() || (params.value && params.value->is_null()))
        return std::nullopt;
    QString t = params.isText ? JsonText::toQString(json::string_view(params.text.data(), params.text.size())).trimmed()
                              : JsonText::compact(*params.value).trimmed();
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

// The fields of a widget that are read.
struct WidgetFields
{
    Field type;
    Field title;
    Field text;
    Field archiveParams;
};

// The section of widget i, appended to the feed when it yields one.
void addWidget(QList<HomeFeedSection> &sections, size_t i, const WidgetFields &widget, QList<HomeMediaItem> &&items)
{
    const QString kind = readField(widget.type).value_or(QStringLiteral("rail")).toLower();
    const std::optional<QString> title = readField(widget.title);
    const std::optional<QString> text = readField(widget.text);
    if (kind == u"text") {
        if (title || text)
            sections.append(HomeFeedSection::text(HomeTextWidget{text.value_or(QString())}));
        return;
    }
    if (items.isEmpty())
        return;
    HomeRail rail;
    rail.id = kind + u'-' + QString::number(i);
    rail.title = title ? *title : text ? *text : QStringLiteral("ویجت ") + QString::number(i + 1);
    rail.layout = isUpdatedSeries(rail.title, kind) ? HomeRailLayout::updatedSeriesGrid : HomeRailLayout::row;
    rail.items = std::move(items);
    rail.archiveParams = encodeArchiveParams(widget.archiveParams);
    sections.append(HomeFeedSection::rail(std::move(rail)));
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

// Reads the feed's records while the parser walks the answer's text, without building the
// answer's value: the widget lists where findWidgets looks for them, their widgets and cards as
// sectionsFromJson reads them from the parsed value (a repeated key: the last one holds), every
// other value passed over. A value that a record reads as a value (a container where a text is
// looked for, a number) is built as the parser would build it.
class FeedReader
{
public:
    static constexpr size_t max_object_size = json::object::max_size();
    static constexpr size_t max_array_size = json::array::max_size();
    static constexpr size_t max_key_size = json::string::max_size();
    static constexpr size_t max_string_size = json::string::max_size();

    FeedReader(std::string_view text, json::monotonic_resource *arena) : m_text(text), m_arena(arena) { }

    // The sections of the list findWidgets would take; empty when there is none.
    QList<HomeFeedSection> takeSections()
    {
        for (Candidate &c : m_candidates)
            if (c.present)
                return std::move(c.sections);
        return {};
    }

    bool on_document_begin(boost::system::error_code &) { return true; }
    bool on_document_end(boost::system::error_code &) { return true; }

    bool on_object_begin(boost::system::error_code &)
    {
        if (m_skip || m_capture) {
            ++(m_skip ? m_skip : m_capture);
            return true;
        }
        beginContainer(true);
        return true;
    }

    bool on_object_end(size_t n, boost::system::error_code &)
    {
        if (m_skip) {
            --m_skip;
            return true;
        }
        if (m_capture) {
            m_stack.push_object(n);
            if (--m_capture == 0)
                endCapture();
            return true;
        }
        endFrame();
        return true;
    }

    bool on_array_begin(boost::system::error_code &)
    {
        if (m_skip || m_capture) {
            ++(m_skip ? m_skip : m_capture);
            return true;
        }
        beginContainer(false);
        return true;
    }

    bool on_array_end(size_t n, boost::system::error_code &)
    {
        if (m_skip) {
            --m_skip;
            return true;
        }
        if (m_capture) {
            m_stack.push_array(n);
            if (--m_capture == 0)
                endCapture();
            return true;
        }
        if (m_frames.back().frame == Frame::cardList)
            m_lastListSize = qsizetype(m_frames.back().count);
        m_frames.pop_back();
        return true;
    }

    bool on_key_part(json::string_view part, size_t, boost::system::error_code &)
    {
        if (m_capture)
            m_stack.push_chars(part);
        else if (!m_skip)
            m_parts.append(part.data(), part.size());
        return true;
    }

    bool on_key(json::string_view last, size_t, boost::system::error_code &)
    {
        if (m_capture) {
            m_stack.push_key(last);
            return true;
        }
        if (m_skip)
            return true;
        if (m_parts.empty()) {
            setKey(std::string_view(last.data(), last.size()));
        } else {
            m_parts.append(last.data(), last.size());
            setKey(m_parts);
            m_parts.clear();
        }
        return true;
    }

    bool on_string_part(json::string_view part, size_t, boost::system::error_code &)
    {
        if (m_capture)
            m_stack.push_chars(part);
        else if (!m_skip)
            m_parts.append(part.data(), part.size());
        return true;
    }

    bool on_string(json::string_view last, size_t, boost::system::error_code &)
    {
        if (m_capture) {
            m_stack.push_string(last);
            return true;
        }
        if (m_skip)
            return true;
        std::string_view bytes(last.data(), last.size());
        if (!m_parts.empty()) {
            m_parts.append(bytes);
            bytes = m_parts;
        }
        Field *field = scalarTarget();
        if (field) {
            // Bytes outside the answer's text (an escape decoded) are kept for the reading's life.
            if (bytes.data() < m_text.data() || bytes.data() + bytes.size() > m_text.data() + m_text.size())
                bytes = m_copies.emplace_back(bytes);
            *field = Field{bytes, nullptr, true};
        }
        m_parts.clear();
        return true;
    }

    bool on_number_part(json::string_view, boost::system::error_code &) { return true; }
    bool on_int64(int64_t v, json::string_view, boost::system::error_code &) { return scalar(v); }
    bool on_uint64(uint64_t v, json::string_view, boost::system::error_code &) { return scalar(v); }
    bool on_double(double v, json::string_view, boost::system::error_code &) { return scalar(v); }
    bool on_bool(bool v, boost::system::error_code &) { return scalar(v); }
    bool on_null(boost::system::error_code &) { return scalar(nullptr); }
    bool on_comment_part(json::string_view, boost::system::error_code &) { return true; }
    bool on_comment(json::string_view, boost::system::error_code &) { return true; }

private:
    // Where in the feed a container stands.
    enum class Frame : uint8_t { root, wrapper, widgetList, widget, cardList, card };
    // What the current key of an object frame names.
    enum Target : int {
        kAnyOther = -1,
        // root and wrapper
        kWidgetList = 0,
        kDataKey = 1,
        kResultKey = 2,
        kHomeKey = 3,
        // widget (kDataKey as above)
        kTypeKey = 4,
        kTitleKey = 5,
        kTextKey = 6,
        kArchiveParamsKey = 7,
        // card: kCardFieldKey + the card key
        kCardFieldKey = 16,
    };
    struct Level
    {
        Frame frame;
        int target = kAnyOther;
        // Entries of a list so far; the list a widget list fills.
        size_t count = 0;
        int list = 0;
    };
    // A widget list where findWidgets looks, in its order: at the root, under "data", "result",
    // "home". Present when the last value there was a list.
    struct Candidate
    {
        bool present = false;
        QList<HomeFeedSection> sections;
    };
    // A field and the room for its value when it is not a text.
    struct Slot
    {
        Field field;
        std::optional<json::value> value;
    };

    void setKey(std::string_view key)
    {
        Level &top = m_frames.back();
        top.target = kAnyOther;
        switch (top.frame) {
        case Frame::root:
            if (key == "home_widgets")
                top.target = kWidgetList;
            else if (key == "data")
                top.target = kDataKey;
            else if (key == "result")
                top.target = kResultKey;
            else if (key == "home")
                top.target = kHomeKey;
            break;
        case Frame::wrapper:
            if (key == "home_widgets")
                top.target = kWidgetList;
            break;
        case Frame::widget:
            if (key == "type")
                top.target = kTypeKey;
            else if (key == "title")
                top.target = kTitleKey;
            else if (key == "text")
                top.target = kTextKey;
            else if (key == "s_params")
                top.target = kArchiveParamsKey;
            else if (key == "data")
                top.target = kDataKey;
            break;
        case Frame::card: {
            const int k = cardKeyIndex(key, m_nextCardKey);
            if (k < kCardKeyCount)
                top.target = kCardFieldKey + k;
            break;
        }
        default:
            break;
        }
    }

    Slot *slotOf(int target)
    {
        switch (target) {
        case kTypeKey:
            return &m_widget[0];
        case kTitleKey:
            return &m_widget[1];
        case kTextKey:
            return &m_widget[2];
        case kArchiveParamsKey:
            return &m_widget[3];
        default:
            return target >= kCardFieldKey ? &m_card[target - kCardFieldKey] : nullptr;
        }
    }

    // A value other than a container begins: what it means where it stands. The field it fills,
    // if any.
    Field *scalarTarget()
    {
        if (m_frames.empty())
            return nullptr;
        Level &top = m_frames.back();
        switch (top.frame) {
        case Frame::root:
            if (top.target >= kWidgetList && top.target <= kHomeKey)
                m_candidates[top.target] = Candidate{};
            return nullptr;
        case Frame::wrapper:
            if (top.target == kWidgetList)
                m_candidates[top.list] = Candidate{};
            return nullptr;
        case Frame::widgetList:
        case Frame::cardList:
            ++top.count;
            return nullptr;
        case Frame::widget:
            if (top.target == kDataKey) {
                m_items.clear();
                return nullptr;
            }
            [[fallthrough]];
        case Frame::card:
            if (Slot *slot = slotOf(top.target))
                return &slot->field;
            return nullptr;
        }
        return nullptr;
    }

    template<typename T>
    bool scalar(T v)
    {
        if (m_capture) {
            push(v);
            return true;
        }
        if (m_skip)
            return true;
        if (Field *field = scalarTarget()) {
            Slot *slot = slotOf(m_frames.back().target);
            slot->value.emplace(v);
            *field = Field{{}, &*slot->value, false};
        }
        return true;
    }

    void push(int64_t v) { m_stack.push_int64(v); }
    void push(uint64_t v) { m_stack.push_uint64(v); }
    void push(double v) { m_stack.push_double(v); }
    void push(bool v) { m_stack.push_bool(v); }
    void push(std::nullptr_t) { m_stack.push_null(); }

    void beginContainer(bool object)
    {
        if (m_frames.empty()) {
            if (object)
                m_frames.push_back({Frame::root});
            else
                m_skip = 1;
            return;
        }
        Level &top = m_frames.back();
        switch (top.frame) {
        case Frame::root:
            if (top.target == kWidgetList) {
                m_candidates[0] = Candidate{!object, {}};
                if (!object) {
                    m_frames.push_back({Frame::widgetList, kAnyOther, 0, 0});
                    return;
                }
            } else if (top.target >= kDataKey && top.target <= kHomeKey) {
                m_candidates[top.target] = Candidate{};
                if (object) {
                    m_frames.push_back({Frame::wrapper, kAnyOther, 0, top.target});
                    return;
                }
            }
            break;
        case Frame::wrapper:
            if (top.target == kWidgetList) {
                m_candidates[top.list] = Candidate{!object, {}};
                if (!object) {
                    m_frames.push_back({Frame::widgetList, kAnyOther, 0, top.list});
                    return;
                }
            }
            break;
        case Frame::widgetList: {
            const size_t index = top.count++;
            if (object) {
                for (Slot &slot : m_widget)
                    slot.field = {};
                m_items.clear();
                m_frames.push_back({Frame::widget, kAnyOther, index, top.list});
                return;
            }
            break;
        }
        case Frame::widget:
            if (top.target == kDataKey) {
                m_items.clear();
                if (!object) {
                    // Room for as many cards as the last list had: the lists of a feed are alike,
                    // and a record of twenty texts is costly to move.
                    m_items.reserve(m_lastListSize);
                    m_frames.push_back({Frame::cardList});
                    return;
                }
                break;
            }
            if (slotOf(top.target)) {
                beginCapture(object);
                return;
            }
            break;
        case Frame::cardList: {
            const size_t index = top.count++;
            if (object) {
                for (Slot &slot : m_card)
                    slot.field = {};
                m_nextCardKey = 0;
                m_frames.push_back({Frame::card, kAnyOther, index});
                return;
            }
            break;
        }
        case Frame::card:
            if (slotOf(top.target)) {
                beginCapture(object);
                return;
            }
            break;
        }
        m_skip = 1;
    }

    // The value of a field is a container: built as the parser builds it.
    void beginCapture(bool)
    {
        m_stack.reset(m_arena);
        m_capture = 1;
    }

    void endCapture()
    {
        Slot *slot = slotOf(m_frames.back().target);
        slot->value.emplace(m_stack.release());
        slot->field = Field{{}, &*slot->value, false};
    }

    // The end of an object frame.
    void endFrame()
    {
        const Level level = m_frames.back();
        m_frames.pop_back();
        if (level.frame == Frame::card) {
            Field fields[kCardKeyCount];
            for (int k = 0; k < kCardKeyCount; ++k)
                fields[k] = m_card[k].field;
            buildCard(fields, qsizetype(level.count), m_items.emplaceBack(), m_shared);
        } else if (level.frame == Frame::widget) {
            const WidgetFields fields{m_widget[0].field, m_widget[1].field, m_widget[2].field, m_widget[3].field};
            addWidget(m_candidates[level.list].sections, level.count, fields, std::move(m_items));
            m_items = {};
        }
    }

    std::string_view m_text;
    json::monotonic_resource *m_arena;
    std::vector<Level> m_frames;
    // Nesting of the container passed over or built as a value, when one is.
    size_t m_skip = 0;
    size_t m_capture = 0;
    json::value_stack m_stack;
    std::string m_parts;
    std::deque<std::string> m_copies;
    Candidate m_candidates[4];
    Slot m_widget[4];
    Slot m_card[kCardKeyCount];
    int m_nextCardKey = 0;
    QList<HomeMediaItem> m_items;
    qsizetype m_lastListSize = 0;
    SharedTexts m_shared;
};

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
            QList<HomeMediaItem> items;
            if (readList(JsonText::find(*widget, "data"), cards)) {
                items.reserve(qsizetype(cards.size()));
                for (size_t j = 0; j < cards.size(); ++j) {
                    const json::object *card = cards[j]->if_object();
                    if (!card)
                        continue;
                    Field slot[kCardKeyCount];
                    int next = 0;
                    for (const auto &kv : *card) {
                        // A repeated key: the last one holds, as in a lookup of the parsed object.
                        const int k = cardKeyIndex(std::string_view(kv.key().data(), kv.key().size()), next);
                        if (k < kCardKeyCount)
                            slot[k] = fieldOf(&kv.value());
                    }
                    buildCard(slot, qsizetype(j), items.emplaceBack(), shared);
                }
            }
            const WidgetFields fields{
                fieldOf(JsonText::find(*widget, "type")), fieldOf(JsonText::find(*widget, "title")),
                fieldOf(JsonText::find(*widget, "text")), fieldOf(JsonText::find(*widget, "s_params"))};
            addWidget(sections, i, fields, std::move(items));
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
    const std::optional<std::string> mended = JsonText::withPairedSurrogates(utf8);
    const std::string_view text = mended ? std::string_view(*mended) : utf8;
    // The records are built as the text is walked: the answer's value is never built whole, only
    // the few values a record reads as a value (an object under "s_params"), in one arena.
    // The texts are checked for UTF-8 once, over the whole answer and faster than the parser checks
    // each text: outside the texts only ASCII can be valid JSON, so the same answers are refused.
    if (!isWellFormedUtf8(text))
        throw FormatError("invalid JSON: " + json::make_error_code(json::error::syntax).message());
    json::parse_options options = JsonText::parseOptions();
    options.allow_invalid_utf8 = true;
    json::monotonic_resource arena;
    json::basic_parser<FeedReader> parser(options, text, &arena);
    boost::system::error_code ec;
    const size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (!ec && used < text.size())
        ec = json::error::extra_data;
    if (ec)
        throw FormatError("invalid JSON: " + ec.message());
    QList<HomeFeedSection> sections = parser.handler().takeSections();
    if (sections.isEmpty())
        sections.append(fallbackSection());
    return sections;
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
