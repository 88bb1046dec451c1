#pragma once

#include <QTest>

// The widths the episodes grid is tried at and the columns it lays out for each.
namespace EpisodeGridRows {

// Which widths: every edge of the rule, or only the first width of each column count.
enum class Widths { everyEdge, firstOfEachCount };

// Columns width and columns.
inline void addGridColumnRows(Widths widths)
{
    struct Row
    {
        const char *name;
        int width;
        int columns;
        bool firstOfItsCount;
    };
    static constexpr Row rows[] = {
        {"0", 0, 1, false},     {"639", 639, 1, true}, {"640", 640, 2, true},
        {"959", 959, 2, false}, {"960", 960, 3, true}, {"2000", 2000, 3, false},
    };
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    for (const Row &row : rows)
        if (widths == Widths::everyEdge || row.firstOfItsCount)
            QTest::newRow(row.name) << row.width << row.columns;
}

} // namespace EpisodeGridRows
