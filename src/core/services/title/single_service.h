#pragma once

#include "core/json/link_rows.h"
#include "core/network/failure_messages.h"
#include "core/network/tarvio_api_exception.h"
#include "core/services/desktop_api_service.h"
#include "core/storage/persisted_state_store.h"
#include "core/services/title/single_models.h"

#include <QString>
#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QCoroTask>

// The data service of the title page and the player. Every operation reads the stored session,
// sends its request(s) along its routes (described as data, DesktopApiService::Endpoint) through an
// API service, reads the answer leniently, and fails with TarvioApiException carrying the Persian
// text of its topic. The API service is the one shared with the screen's other services when the
// maker gives one (its client then lives with that owner); otherwise each operation sends through
// one of its own (from its OwnApi, by default a new one over a fresh client) and hands it back on
// every path, which disposes it. Nothing is kept between calls.
class SingleService
{
public:
    // The longest playback time read from an answer, in seconds (what the player accepts).
    static constexpr qint64 kMaxPlaybackSeconds = 99'999'999;
    // The largest vote or like count read from an answer.
    static constexpr qint64 kMaxVoteCount = 1'000'000'000;

    explicit SingleService(PersistedStateStore store = PersistedStateStore(),
                           std::shared_ptr<DesktopApiService> api = nullptr);

    PersistedStateStore store;
    // The shared API service whose client sends every request; none: a fresh one per operation.
    std::shared_ptr<DesktopApiService> api;
    // Where an operation gets an API service of its own when none is shared, and hands it back
    // when it ends. The default makes each over a fresh client and disposes it when it comes back.
    class OwnApi
    {
    public:
        virtual ~OwnApi() = default;
        virtual std::shared_ptr<DesktopApiService> make() const;
        virtual QCoro::Task<> handBack(std::shared_ptr<DesktopApiService> service) const;
    };
    // None: the default.
    std::shared_ptr<const OwnApi> ownApi;

    // Each operation runs on its own copy of the service (the copy lives in the operation's frame),
    // so a page closed while a request is on its way may destroy its service safely.
    QCoro::Task<SingleDetail> fetchSingle(QString apiBase, qint64 postId) const
    {
        return _fetchSingle(*this, std::move(apiBase), postId);
    }
    QCoro::Task<QList<SingleCommentItem>> fetchComments(QString apiBase, int page, qint64 postId, QString sort) const
    {
        return _fetchComments(*this, std::move(apiBase), page, postId, std::move(sort));
    }
    QCoro::Task<SingleSendCommentResult> sendComment(QString apiBase, QString text, qint64 parentId,
                                                     qint64 postId) const
    {
        return _sendComment(*this, std::move(apiBase), std::move(text), parentId, postId);
    }
    QCoro::Task<SingleCommentVoteResult> voteComment(QString apiBase, qint64 commentId, qint64 postId,
                                                     QString vote) const
    {
        return _voteComment(*this, std::move(apiBase), commentId, postId, std::move(vote));
    }
    QCoro::Task<SinglePostVoteResult> votePost(QString apiBase, qint64 postId, QString vote) const
    {
        return _votePost(*this, std::move(apiBase), postId, std::move(vote));
    }
    QCoro::Task<SingleDownloadsData> fetchDownloadLinks(QString apiBase, bool isSeries, qint64 postId) const
    {
        return _fetchDownloadLinks(*this, std::move(apiBase), isSeries, postId);
    }
    QCoro::Task<SingleDownloadsData> fetchPlayLinks(QString apiBase, qint64 postId, QString kind) const
    {
        return _fetchPlayLinks(*this, std::move(apiBase), postId, std::move(kind));
    }
    QCoro::Task<SingleSeriesEpisodesData> fetchSeriesEpisodes(QString apiBase, qint64 postId) const
    {
        return _fetchSeriesEpisodes(*this, std::move(apiBase), postId);
    }
    QCoro::Task<std::optional<SinglePlaysetData>> fetchPlayset(QString apiBase) const
    {
        return _fetchPlayset(*this, std::move(apiBase));
    }
    QCoro::Task<> savePlaysetByKey(QString apiBase, QString key, QString value) const
    {
        return _savePlaysetByKey(*this, std::move(apiBase), std::move(key), std::move(value));
    }
    QCoro::Task<> savePlayData(QString apiBase, qint64 currentSeconds, qint64 durationSeconds, qint64 part,
                               qint64 postId, qint64 quality, qint64 season) const
    {
        return _savePlayData(*this, std::move(apiBase), currentSeconds, durationSeconds, part, postId, quality, season);
    }
    QCoro::Task<OptionalText> fetchTrailerLink(QString apiBase, qint64 postId) const
    {
        return _fetchTrailerLink(*this, std::move(apiBase), postId);
    }

private:
    friend struct SingleServiceProbe;
    using Value = boost::json::value;
    using Object = boost::json::object;
    using Topic = FailureMessages::TitleTopic;

    // What every request takes from the stored state.
    struct Caller
    {
        qint64 userId = 0;
        bool validSession = false;
        OrderedTextMap headers;
    };
    // The operations themselves, on the copy they run on.
    static QCoro::Task<SingleDetail> _fetchSingle(SingleService self, QString apiBase, qint64 postId);
    static QCoro::Task<QList<SingleCommentItem>> _fetchComments(SingleService self, QString apiBase, int page,
                                                                qint64 postId, QString sort);
    static QCoro::Task<SingleSendCommentResult> _sendComment(SingleService self, QString apiBase, QString text,
                                                             qint64 parentId, qint64 postId);
    static QCoro::Task<SingleCommentVoteResult> _voteComment(SingleService self, QString apiBase, qint64 commentId,
                                                             qint64 postId, QString vote);
    static QCoro::Task<SinglePostVoteResult> _votePost(SingleService self, QString apiBase, qint64 postId,
                                                       QString vote);
    static QCoro::Task<SingleDownloadsData> _fetchDownloadLinks(SingleService self, QString apiBase, bool isSeries,
                                                                qint64 postId);
    static QCoro::Task<SingleDownloadsData> _fetchPlayLinks(SingleService self, QString apiBase, qint64 postId,
                                                            QString kind);
    static QCoro::Task<SingleSeriesEpisodesData> _fetchSeriesEpisodes(SingleService self, QString apiBase,
                                                                      qint64 postId);
    static QCoro::Task<std::optional<SinglePlaysetData>> _fetchPlayset(SingleService self, QString apiBase);
    static QCoro::Task<> _savePlaysetByKey(SingleService self, QString apiBase, QString key, QString value);
    static QCoro::Task<> _savePlayData(SingleService self, QString apiBase, qint64 currentSeconds,
                                       qint64 durationSeconds, qint64 part, qint64 postId, qint64 quality,
                                       qint64 season);
    static QCoro::Task<OptionalText> _fetchTrailerLink(SingleService self, QString apiBase, qint64 postId);

    QCoro::Task<Caller> _caller() const;

    using Endpoint = DesktopApiService::Endpoint;
    // One operation's request: its route(s) and what goes with it.
    struct Request
    {
        Endpoint endpoint;
        QString apiBase;
        DesktopApiService::RequestParts parts;
    };
    static Request _input(const QString &apiBase, const Endpoint &endpoint, const Caller &caller, OrderedTextMap query,
                          std::optional<Object> body);
    // The "/PlayLinks" request for one title and one kind ("post", "series", "trailer").
    static Request _playLinksInput(const QString &apiBase, const Caller &caller, qint64 postId, const QString &type);

    // The API service an operation sends through: the shared one, else one of its own (ownApi's),
    // which _release hands back.
    struct Lease
    {
        std::shared_ptr<DesktopApiService> api;
        bool own = false;
    };
    Lease _lease() const;
    QCoro::Task<> _release(Lease lease) const;
    // The answer's text along the request's routes; an API failure leaves with the topic's text for
    // its code, after the operation's own API service is disposed.
    QCoro::Task<QString> _send(Request request, Topic topic) const;
    // _send, then the reader's result of the answer; an answer that cannot be read (at the client
    // or by the reader) is the parse failure of parseCode. Defined in single_service_readers.h.
    template<typename Read>
    QCoro::Task<std::invoke_result_t<Read, const QString &>> _request(Request request, Topic topic, Read read,
                                                                      const char *parseCode) const;

    // The failure of an answer that cannot be read, with its fixed text.
    static TarvioApiException _parseFailure(const char *code);

    // Title detail.
    static SingleDetail _parseSingle(const QString &body);
    static QStringList _splitTextValues(const QString &text);
    static QStringList _asStringList(const Value *value);
    static OptionalText _asText(const Value *value);
    static OptionalText _cleanMetaText(const OptionalText &text);
    static OptionalText _extractNumberToken(const OptionalText &text);

    // Comments and votes.
    static QList<SingleCommentItem> _parseCommentsPayload(const QString &body);
    static QList<SingleCommentItem> _parseCommentsList(const boost::json::array &list);
    static std::optional<SingleCommentItem> _parseSingleCommentObject(const Value *value);
    static SingleSendCommentResult _parseSendCommentPayload(const QString &body);
    static SingleCommentVoteResult _parseCommentVotePayload(const QString &body);
    static SinglePostVoteResult _parsePostVotePayload(const QString &body);
    static bool _messageSuggestsAuthRequired(const QString &message);
    // What both vote answers hold: the vote word, the counts, the message (done when none is
    // given) and the outcome; readExtra(maps, out) reads the rest before the message. An answer
    // that is not an object gives the message failed.
    template<typename Result, typename ReadExtra>
    static Result _parseVotePayload(const QString &body, const QString &failed, const QString &done,
                                    ReadExtra readExtra);

    // Download and play-link records.
    static std::optional<SingleMovieDownloadItem> _parseMovieDownloadItem(const Object &row);
    static bool _isDubbedTypeValue(const OptionalText &text);
    static bool _isDubbedSourceVariant(bool flag, const OptionalText &label, const OptionalText &subtitleType,
                                       const OptionalText &type, const OptionalText &version);
    static OptionalText _guessVersionLabel(const OptionalText &version, const OptionalText &subtitleType,
                                           const OptionalText &label, const OptionalText &encoder, bool dubbed);
    static OptionalText _playLinksVersionLabel(const OptionalText &text);
    static OptionalText _subtitleLabelFromType(const OptionalText &subtitleType, bool sticky);
    static OptionalText _extractFaSubtitleUrl(const Object &object);
    static OptionalText _extractEnSubtitleUrl(const Object &object);
    static OptionalText _extractSubtitleColor(const Object &object);
    static OptionalText _extractSubtitleSize(const Object &object);
    static OptionalText _extractSubtitleBackground(const Object &object);
    static OptionalText _extractSubtitleFont(const Object &object);
    // The subtitle addresses and style of a row, and where its playback stopped (film rows and
    // quality rows alike).
    template<typename Item>
    static void _readSubtitlesAndResume(const Object &row, Item &item);
    static bool _coerceAccess(const Value *value);
    static QString _formatSeasonName(const OptionalText &name, qint64 index);
    static bool _isLikelyEpisodeLabel(const QString &text);

    // Download box.
    static SingleDownloadsData _parseDownloadLinksPayload(const QString &body, bool isSeries);
    static bool _looksLikeSeason(const Object &object);
    static SingleSeasonDownloadGroup _parseSeasonGroup(const Object &object, qint64 index);
    static SingleSeriesQualityItem _parseSeriesQuality(const Object &object);
    static std::optional<SingleSeasonDownloadGroup> _makeSyntheticSeason(const QList<SingleMovieDownloadItem> &items);

    // Play links.
    static SingleDownloadsData _parsePlayLinksPayload(const QString &body, const QString &kind);
    static qint64 _extractTopResumeSeconds(const Object *root);
    static const Value *_unwrapPlayLinksNode(const Value *node);
    static QList<SingleMovieDownloadItem> _parsePlayLinksMovieItems(const Value *node);
    static OptionalText _resolvePlayableUrl(const OptionalText &text);
    static QList<SingleSeasonDownloadGroup> _parsePlayLinksSeasons(const Value *node);
    static std::optional<SingleSeasonDownloadGroup> _parsePlayLinksSeason(qint64 key, const Value *value);
    static std::vector<Object> _coercePlayLinksQualityRows(const Value *node);
    static OptionalText _formatPlayLinksQuality(const Value *value);
    static OptionalText _playLinksSubtitleLabel(const Object &row);
    static QString _extractPartTitleFromRows(const std::vector<Object> &rows, qint64 key);

    // Series episodes and their progress.
    struct EpisodeProgressSnapshot
    {
        qint64 currentSeconds = 0;
        qint64 durationSeconds = 0;
        bool watched = false;
        qint64 percent = 0;
        OptionalText title;

        EpisodeProgressSnapshot copyWith(const OptionalText &newTitle) const;
    };
    struct SeriesSeasonNode
    {
        qint64 index = 0;
        QString title;
        const Value *value = nullptr;
    };
    static SingleSeriesEpisodesData _parseSeriesEpisodesPayload(const QString &body);
    static QList<SingleSeriesEpisode> _parseSeriesEpisodes(const Value *node);
    static std::vector<SeriesSeasonNode> _extractSeriesSeasonNodes(const Value *node);
    // One entry of an object of seasons, read by the season-key rule that the episode list and the
    // play links share, so that both give a season the same number.
    struct SeriesSeasonKey
    {
        QString key;
        std::optional<qint64> number; // the key's own number ("3", "season 2", "S03", "فصل ۵")
        qint64 index = 0; // that number, else the entry's place among the sorted keys
        qint64 displayNumber = 1; // the number its title shows (from 1)
        const Value *value = nullptr;
    };
    // The entries of an object of seasons whose values are objects or lists, sorted: numbered keys
    // by their numbers, before the others by their texts.
    static std::vector<SeriesSeasonKey> _seriesSeasonKeys(const Object &object);
    static std::optional<qint64> _parseSeriesSeasonKeyIndex(const QString &key);
    static bool _looksLikeSingleSeasonPayload(const Object &object);
    static bool _looksLikeEpisodePartNode(const Value *value);
    static bool _hasDirectPlayableEntry(const Object *object);
    static OptionalText _readSeriesSeasonTitleCandidate(const Object &object);
    static OptionalText _readSeriesSeasonRawTitleDeep(const Value *value, int depth = 0);
    static bool _isPureNumericSeasonLabel(const QString &text);
    static QString _formatSeriesSeasonTitle(const OptionalText &text, qint64 number);
    static bool _hasPlayableEpisodeLink(const Value *value);
    static SingleSeriesEpisode _mergeSeriesEpisode(const SingleSeriesEpisode &existing,
                                                   const SingleSeriesEpisode &incoming);
    static QList<SingleSeriesEpisode> _withSeriesDisplayTitles(QList<SingleSeriesEpisode> list);
    static EpisodeProgressSnapshot _extractEpisodeProgress(const Value *value, qint64 episode, qint64 season);

    // Play settings and the trailer.
    static std::optional<SinglePlaysetData> _parsePlaysetPayload(const QString &body);
    static OptionalText _parseTrailerLinkPayload(const QString &body);
};
