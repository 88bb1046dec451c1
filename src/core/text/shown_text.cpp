#include "core/text/shown_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace ShownText {

namespace {

// A character a reader sees (a base and its marks, an emoji sequence) is far shorter than this;
// the boundary is looked for in the text's start only, so a cut costs the same for any length.
constexpr qsizetype kBoundaryWindow = 64;

} // namespace

QString capped(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    if (limit <= 0)
        return QString();
    const qsizetype room = limit - 1;
    const QString window = text.left(std::min(text.size(), room + kBoundaryWindow));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, window);
    graphemes.setPosition(int(room));
    qsizetype cut = room;
    if (!graphemes.isAtBoundary())
        cut = std::max<qsizetype>(0, graphemes.toPreviousBoundary());
    qsizetype end = cut;
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end) + kEllipsis;
}

std::optional<QString> capped(const std::optional<QString> &text, qsizetype limit)
{
    if (!text)
        return std::nullopt;
    return capped(*text, limit);
}

} // namespace ShownText
