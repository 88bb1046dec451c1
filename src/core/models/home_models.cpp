/*
 * Gives the home feed's enums their diagnostic names and builds feed sections whose type matches
 * the one payload they fill.
 */
#include "core/models/home_models.h"

QString enumText(HomeRailLayout layout)
{
    switch (layout) {
    case HomeRailLayout::row:
        return QStringLiteral("HomeRailLayout.row");
    case HomeRailLayout::updatedSeriesGrid:
        return QStringLiteral("HomeRailLayout.updatedSeriesGrid");
    }
    // Reached only by a value outside the enumerators, such as a cast integer, which reads as a
    // row.
    return QStringLiteral("HomeRailLayout.row");
}

QString enumText(HomeFeedSectionType type)
{
    switch (type) {
    case HomeFeedSectionType::rail:
        return QStringLiteral("HomeFeedSectionType.rail");
    case HomeFeedSectionType::text:
        return QStringLiteral("HomeFeedSectionType.text");
    }
    return QStringLiteral("HomeFeedSectionType.rail");
}

HomeFeedSection HomeFeedSection::rail(HomeRail rail)
{
    HomeFeedSection s;
    s.homeRail = std::move(rail);
    s.type = HomeFeedSectionType::rail;
    return s;
}

HomeFeedSection HomeFeedSection::text(HomeTextWidget widget)
{
    HomeFeedSection s;
    // The default type is rail, so a text section has to set its own.
    s.type = HomeFeedSectionType::text;
    s.textWidget = std::move(widget);
    return s;
}
