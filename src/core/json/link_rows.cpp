/*
 * Turns loosely shaped link data into checked addresses and into a sequence of visitor calls.
 * walkRecords starts a depth-first recursion at depth 0 with no forced quality. Each level hands
 * an object or scalar to the visitor, then picks children in up to three stages: resolution keys,
 * named keys, numbered keys. The quality found at a resolution key travels down to the values
 * below it until a deeper resolution key replaces it.
 */
#include "core/json/link_rows.h"

#include "core/json/json_text.h"

#include <QRegularExpression>
#include <QUrl>

namespace Lenient {

std::optional<QString> playableAddress(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (t.startsWith(QStringLiteral("//")))
        t.prepend(QStringLiteral("https:"));
    const QString lower = t.left(8).toLower();
    if (!lower.startsWith(QStringLiteral("http://")) && !lower.startsWith(QStringLiteral("https://")))
        return std::nullopt;
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QString> resolutionKeyQuality(const QString &key)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:q)?(2160|1080|720|480|360)p?$"));
    // " Q480 " becomes "q480", captures "480" and gives "480p"; "1440p" is not in the list and
    // gives none.
    const auto m = pattern.match(Digits::toAscii(key.trimmed().toLower()));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1) + u'p';
}

namespace {

void walkValue(const Value &value, const RecordWalk &rules, const WalkVisitor &visit, int depth,
               const std::optional<QString> &quality)
{
    if (value.is_null() || depth >= rules.depthLimit)
        return;
    // A list uses up a level of depth without a visitor call: a row inside two nested lists at the
    // root arrives at depth 2.
    if (value.is_array()) {
        for (const auto &item : value.get_array())
            walkValue(item, rules, visit, depth + 1, quality);
        return;
    }
    const WalkStep step{value, depth, quality};
    const bool descend = visit(step);
    if (!value.is_object() || !descend)
        return;
    const Object &object = value.get_object();

    if (rules.resolutionKeys) {
        for (const auto &kv : object) {
            if (auto q = resolutionKeyQuality(JsonText::toQString(kv.key())))
                walkValue(kv.value(), rules, visit, depth + 1, q);
        }
    }

    bool foundNamed = false;
    for (const auto key : rules.childKeys) {
        const Value *child = at(object, key);
        if (!child || child->is_null())
            continue;
        if (rules.children == RecordWalk::Children::FirstList) {
            if (!child->is_array())
                continue;
            walkValue(*child, rules, visit, depth + 1, quality);
            foundNamed = true;
            break;
        }
        walkValue(*child, rules, visit, depth + 1, quality);
        foundNamed = true;
    }

    if (rules.numbered == RecordWalk::Numbered::InKeyOrder) {
        for (const auto &kv : object) {
            const QString key = JsonText::toQString(kv.key());
            if (!isAsciiDigits(Digits::toAscii(key.trimmed())))
                continue;
            // A key such as "720" is all digits too, but was already walked above with its forced
            // quality; without this skip it would be visited twice.
            if (rules.resolutionKeys && resolutionKeyQuality(key))
                continue;
            walkValue(kv.value(), rules, visit, depth + 1, quality);
        }
    } else if (rules.numbered == RecordWalk::Numbered::AsOrderedList && !foundNamed) {
        if (auto list = numericObjectToList(&value)) {
            for (const Value *item : *list)
                walkValue(*item, rules, visit, depth + 1, quality);
        }
    }
}

} // namespace

void walkRecords(const Value &root, const RecordWalk &rules, const WalkVisitor &visit)
{
    walkValue(root, rules, visit, 0, std::nullopt);
}

} // namespace Lenient
