#pragma once

#include <QList>
#include <QString>
#include <optional>

// The public catalogue lists of the account service: artists, charts, questions and public lists.

// One artist of the directory. name and englishName are never empty.
struct ArtistDirectoryItem
{
    QString name;
    QString englishName;
    QString career; // Persian careers joined by " • "; empty when none
    QString imageUrl; // empty when none
};

// One row of a chart. title is never empty; optional texts are trimmed and never empty.
struct TopChartItem
{
    int rank = 0;
    qint64 postId = 0;
    QString title;
    std::optional<QString> imageUrl;
    std::optional<QString> rating;
    std::optional<QString> votes;
    std::optional<QString> release;
    std::optional<QString> runtime;
    std::optional<QString> certificate;
    std::optional<QString> episodes;
    std::optional<QString> weekendGross;
    std::optional<QString> totalGross;
    std::optional<QString> weeks;
    std::optional<QString> itemType;
};

struct FaqEntry
{
    QString question;
    QString answer;
};

struct UserListArchivePreviewItem
{
    std::optional<QString> imageUrl;
};

// One public list. listId is 0 when neither the entry nor its link gives one.
struct UserListArchiveItem
{
    qint64 listId = 0;
    QString title;
    std::optional<QString> author;
    std::optional<QString> date;
    QList<UserListArchivePreviewItem> previews; // at most 6
};
