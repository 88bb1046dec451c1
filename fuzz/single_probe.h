/*
 * Lets the fuzz targets call the payload readers of SingleService one by one. The probe's
 * functions pass the body straight to a reader and catch nothing, so an exception reaches the
 * target, which decides whether it is a proper refusal. A helper then checks the links of a parsed
 * result.
 */
#pragma once

// The title service's readers, reached as its tests reach them.
#include "core/services/title/single_service.h"

struct SingleServiceProbe
{
    static SingleDetail detail(const QString &body) { return SingleService::_parseSingle(body); }
    static QList<SingleCommentItem> comments(const QString &body) { return SingleService::_parseCommentsPayload(body); }
    static SingleSendCommentResult sendComment(const QString &body)
    {
        return SingleService::_parseSendCommentPayload(body);
    }
    static SingleCommentVoteResult commentVote(const QString &body)
    {
        return SingleService::_parseCommentVotePayload(body);
    }
    static SinglePostVoteResult postVote(const QString &body) { return SingleService::_parsePostVotePayload(body); }
    // Gives the same type as playLinks(), so expectWebLinks() can check the result of either.
    static SingleDownloadsData downloads(const QString &body, bool series)
    {
        return SingleService::_parseDownloadLinksPayload(body, series);
    }
    static SingleDownloadsData playLinks(const QString &body, const QString &kind)
    {
        return SingleService::_parsePlayLinksPayload(body, kind);
    }
    static SingleSeriesEpisodesData episodes(const QString &body)
    {
        return SingleService::_parseSeriesEpisodesPayload(body);
    }
    // The optional may come back empty, so callers test it before reading.
    static std::optional<SinglePlaysetData> playset(const QString &body)
    {
        return SingleService::_parsePlaysetPayload(body);
    }
    static OptionalText trailer(const QString &body) { return SingleService::_parseTrailerLinkPayload(body); }
};

namespace Fuzz {

// Every address of a download box or a set of play links that the player or the downloader takes.
inline void expectWebLinks(const SingleDownloadsData &data)
{
    // Both lists are walked whatever the kind of title, so the caller need not say which it
    // parsed; an empty list passes.
    for (const SingleMovieDownloadItem &item : data.movieItems)
        expectWebLink(item.url, "film link is not a web address");
    // Episode links sit three levels down: season, quality, link. The first bad address aborts.
    for (const SingleSeasonDownloadGroup &season : data.seasons)
        for (const SingleSeriesQualityItem &quality : season.items)
            for (const SingleEpisodeDownloadLink &link : quality.links)
                expectWebLink(link.url, "episode link is not a web address");
}

} // namespace Fuzz
