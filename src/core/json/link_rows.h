#pragma once

#include "core/json/lenient.h"

#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Reading the title service's link rows: the address a row may give, and one walk over rows nested
// in objects and lists.
namespace Lenient {

// An address that may go to the player or the downloader: trimmed, "//host/x" read as
// "https://host/x", and then only an "http://" or "https://" address with a host; anything else
// (other schemes, relative text) is none.
std::optional<QString> playableAddress(const std::optional<QString> &text);

// One walk over nested link rows: objects, lists and scalars down to a depth limit, with the
// object's children chosen by the walk's rules and visited in the object's key order.
struct RecordWalk
{
    enum class Children {
        AllNamed, // every present, non-null value of childKeys, in that order
        FirstList, // only the first of childKeys that holds a list
    };
    enum class Numbered {
        None,
        InKeyOrder, // entries whose trimmed, digit-normalised key is all digits, in key order
        AsOrderedList, // when no named child was found: numericObjectToList of the object
    };

    int depthLimit = 7; // values at this depth or deeper are not visited
    std::vector<std::string_view> childKeys;
    Children children = Children::AllNamed;
    Numbered numbered = Numbered::InKeyOrder;
    // Entries whose key (trimmed, lower-cased, digit-normalised) names a resolution, as 1080p,
    // 720 or q480, are walked first, with that resolution followed by "p" as the forced quality.
    bool resolutionKeys = false;
};

struct WalkStep
{
    const Value &value; // an object or a scalar (lists are walked through, nulls skipped)
    int depth;
    const std::optional<QString> &forcedQuality;
};

// The visitor returns whether the walk goes on into an object's children.
using WalkVisitor = std::function<bool(const WalkStep &)>;

void walkRecords(const Value &root, const RecordWalk &rules, const WalkVisitor &visit);

// The resolution named by a key such as "1080p", "720" or "q480" ("1080p"), or none.
std::optional<QString> resolutionKeyQuality(const QString &key);

} // namespace Lenient
