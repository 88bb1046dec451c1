#pragma once

#include <QString>
#include <optional>

// How much of a server's text a label shows. A server may send a name or a plot of any length;
// laying out and shaping a text of a megabyte holds the window for seconds, and no screen shows
// more than a few screens' worth of one field. The records keep the whole text; what reaches a
// label is cut to the field's limit, on a boundary between two characters as the reader sees
// them (a letter with its marks, an emoji with its joiners), with an ellipsis after it.
namespace ShownText {

// The limits, in UTF-16 code units.
// A title, a name, a label, one value of a download row.
inline constexpr qsizetype kNameLength = 300;
// A line of facts: the people, the countries, the genres, the network.
inline constexpr qsizetype kLineLength = 1000;
// A notice or a comment shown on the page.
inline constexpr qsizetype kNoticeLength = 2000;
// The plot: many times what the hero panel has room for.
inline constexpr qsizetype kPlotLength = 6000;

inline constexpr QChar kEllipsis = QChar(0x2026);

// The text when it is no longer than the limit; else its longest start that ends on a character
// boundary and leaves room for the ellipsis, trailing blanks removed, and the ellipsis.
QString capped(const QString &text, qsizetype limit);
std::optional<QString> capped(const std::optional<QString> &text, qsizetype limit);

} // namespace ShownText
