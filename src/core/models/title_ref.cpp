/*
 * Builds the card a title page opens with, either by taking over a whole card or by filling a new
 * one from a few fields.
 */
#include "core/models/title_ref.h"

TitleRef TitleRef::ofCard(HomeMediaItem card)
{
    return TitleRef{std::move(card)};
}

TitleRef TitleRef::picked(qint64 postId, const QString &title, const std::optional<QString> &imageUrl,
                          const QString &idPrefix)
{
    HomeMediaItem item;
    // With the default prefix, post 42 gets the id "query-42".
    item.id = idPrefix + QString::number(postId);
    item.title = title.trimmed().isEmpty() ? QStringLiteral("بدون عنوان") : title.trimmed();
    item.posterUrl = imageUrl.value_or(QString()).trimmed();
    item.postId = postId;
    return TitleRef{std::move(item)};
}
