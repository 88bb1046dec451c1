#pragma once

#include "core/models/home_models.h"

#include <QString>
#include <functional>
#include <optional>

// A title to open: the card the title page shows until its detail has arrived. A feed card is
// handed on whole; a title picked from a list (archive, search, charts, history, lists) becomes a
// card of its id, title and poster.
struct TitleRef
{
    HomeMediaItem card;

    static TitleRef ofCard(HomeMediaItem card);
    // The card "<idPrefix><postId>" with the trimmed title («بدون عنوان» for a blank one) and the
    // trimmed poster address.
    static TitleRef picked(qint64 postId, const QString &title, const std::optional<QString> &imageUrl,
                           const QString &idPrefix = QStringLiteral("query-"));

    qint64 postId() const { return card.postId.value_or(0); }
};

// How a list hands a picked title to its host.
using OpenTitle = std::function<void(const TitleRef &)>;
