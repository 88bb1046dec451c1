#pragma once

#include <QString>
#include <optional>
#include <string_view>

// The texts of a home feed card made from the service's texts, and the check of an answer's bytes
// that the home parser reads them from.
namespace HomeCardTexts {

// Whether the bytes are well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool isWellFormedUtf8(std::string_view text);
// The first match of -?\d+(\.\d+)? after digit normalisation, unchanged; none without one.
std::optional<QString> numberToken(const std::optional<QString> &text);
// The first four-digit year 19xx or 20xx standing alone (ASCII word boundaries on both sides).
std::optional<QString> yearText(const std::optional<QString> &text);
// A rating from 0 to 10 with exactly one decimal (an exact tie rounds up) and "/10".
std::optional<QString> ratingText(const std::optional<QString> &text);
// "release • genre • IMDB rate", each server text isolated so its direction controls end with it;
// a single text stands alone. None when no part is there.
std::optional<QString> metaLineOf(const std::optional<QString> &release, const std::optional<QString> &genre,
                                  const std::optional<QString> &imdb);

} // namespace HomeCardTexts
