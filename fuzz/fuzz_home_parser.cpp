// The home feed: any text gives a feed of at least one section, or FormatError when it is not JSON;
// the answer's bytes, read as they are walked, give what their parsed value gives.
#include "core/json/format_error.h"
#include "core/json/json_text.h"
#include "core/services/home_parser.h"
#include "fuzz_support.h"

// Checks the feed in two passes. The raw bytes are first read by both routes and their outlines
// compared; then the decoded text is parsed into a feed whose sections, rails and cards are
// checked, and parsed once more to see that the result repeats.
TARVIO_FUZZ_INIT

namespace {

// The rails, their cards and the text notices, in order.
QString outline(const QList<HomeFeedSection> &sections)
{
    // Flattens the sections to one string, so that two readings can be compared at once and a
    // mismatch can be printed.
    QString out;
    for (const HomeFeedSection &s : sections) {
        // Relies on a section holding either a rail or a notice: without homeRail, textWidget is
        // dereferenced.
        if (!s.homeRail) {
            out += QStringLiteral("text:") + s.textWidget->text + u'\n';
            continue;
        }
        // Absent archive parameters are written as "-", which keeps them apart from empty ones.
        out +=
            s.homeRail->id + u'|' + s.homeRail->title + u'|' + s.homeRail->archiveParams.value_or(QStringLiteral("-"));
        for (const HomeMediaItem &item : s.homeRail->items)
            out += u' ' + item.id + u'/' + item.title + u'/' + item.metaLine.value_or(QString())
                + item.seasonLabel.value_or(QString());
        out += u'\n';
    }
    return out;
}

void expectBytesReadAsValue(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    QString walked, parsed;
    try {
        walked = outline(HomeParser().parseSections(bytes));
    } catch (const FormatError &) {
        // A refusal becomes an outline of its own, so if one route throws and the other returns a
        // feed, the comparison below fails.
        walked = QStringLiteral("refused");
    }
    try {
        parsed = outline(HomeParser::sectionsFromJson(JsonText::parse(bytes)));
    } catch (const FormatError &) {
        parsed = QStringLiteral("refused");
    }
    Fuzz::expect(walked == parsed, "the bytes read otherwise than their parsed value", walked + u'\n' + parsed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    expectBytesReadAsValue(data, size);
    const QString text = Fuzz::text(data, size);
    HomeParser parser;
    HomeParser::Feed feed;
    try {
        feed = parser.parseFeed(text);
    } catch (const FormatError &) {
        return 0;
    }
    Fuzz::expect(!feed.sections.isEmpty(), "home feed without a section");
    qsizetype rails = 0;
    for (const HomeFeedSection &s : feed.sections) {
        const bool isRail = s.type == HomeFeedSectionType::rail;
        // Exactly one content must be set, and it must fit the type: a rail section with a notice
        // as well fails, as does a text section with neither.
        Fuzz::expect(s.homeRail.has_value() == isRail && s.textWidget.has_value() == !isRail,
                     "section kind and content differ");
        if (isRail) {
            ++rails;
            Fuzz::expect(!s.homeRail->id.isEmpty(), "rail without an id");
            for (const HomeMediaItem &item : s.homeRail->items)
                Fuzz::expect(!item.id.isEmpty(), "card without an id", item.title);
        }
    }
    // The feed carries its rails a second time as a plain list: two rail sections and one notice
    // must give three sections and two rails.
    Fuzz::expect(feed.rails.size() == rails, "rails differ from the feed's rail sections");
    // The same text always gives the same feed.
    const QList<HomeRail> again = parser.parseRails(text);
    // The second parse stands outside any try block, since a text accepted once must be accepted
    // again. Sizes come first because the loop indexes both lists.
    Fuzz::expect(again.size() == feed.rails.size(), "the feed differs on a second reading");
    for (qsizetype i = 0; i < again.size(); ++i)
        Fuzz::expect(again[i].id == feed.rails[i].id && again[i].items.size() == feed.rails[i].items.size(),
                     "a rail differs on a second reading", again[i].id);
    return 0;
}
