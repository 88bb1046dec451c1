#pragma once

#include "core/models/home_models.h"

#include <QList>
#include <QString>
#include <boost/json/fwd.hpp>
#include <string_view>

// Turns the body of "/homePage" into the feed's sections (rails of title cards and text notices),
// in payload order. Stateless: the same text always gives equal results. Only text that is not JSON
// fails (FormatError); anything else that yields no section gives the single fallback rail.
class HomeParser
{
public:
    struct Feed
    {
        QList<HomeFeedSection> sections;
        QList<HomeRail> rails;
    };

    // Never empty. Throws FormatError for text that is not valid JSON.
    QList<HomeFeedSection> parseSections(const QString &text) const;
    // The rails of parseSections on the same text, in order.
    QList<HomeRail> parseRails(const QString &text) const;
    // Both of the above from one decoding of the text.
    Feed parseFeed(const QString &text) const;
    // The same from the payload's UTF-8 bytes, read as they are (as the answer brought them).
    QList<HomeFeedSection> parseSections(std::string_view utf8) const;
    Feed parseFeed(std::string_view utf8) const;

    static QList<HomeFeedSection> sectionsFromJson(const boost::json::value &root);
    static QList<HomeRail> railsOf(const QList<HomeFeedSection> &sections);
    // The section given when the payload yields none.
    static HomeFeedSection fallbackSection();
};
