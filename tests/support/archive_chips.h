#pragma once

#include "features/browse/views/archive_filter_bar.h"

#include <QList>
#include <QString>

// The archive filter bar's chips, found by the names the bar gives them: "archiveSectionChip",
// "archiveSortChip", "archiveRatingChip", "archiveAdvancedChip", "archiveClearAllChip", and the
// option chips "archiveOptionChip0", "archiveOptionChip1", … in their order.
namespace ArchiveChips {

inline ArchiveFilterChip *named(const QWidget *bar, const QString &name)
{
    return bar->findChild<ArchiveFilterChip *>(name);
}

inline QList<ArchiveFilterChip *> options(const QWidget *bar)
{
    QList<ArchiveFilterChip *> out;
    for (int i = 0; ArchiveFilterChip *chip = named(bar, QStringLiteral("archiveOptionChip%1").arg(i)); ++i)
        out << chip;
    return out;
}

} // namespace ArchiveChips
