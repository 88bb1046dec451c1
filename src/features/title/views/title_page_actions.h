#pragma once

#include "core/services/title/player_models.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

class MediaSingleScreen;

// The one place through which the title page's hero actions run: play, trailer, episodes, the title
// vote and the watchlist toggle, and the hand-offs to the sign-in and purchase pages that any part
// of the title page may call. The controls call nothing else; the page's play, vote and watchlist
// work lives here and nowhere in the views.
class TitlePageActions final : public QObject
{
    Q_OBJECT
public:
    // How long a notice stands alone before the purchase page covers it.
    static constexpr std::chrono::milliseconds kPurchaseAfterNotice{280};

    explicit TitlePageActions(MediaSingleScreen *page);

    // Play: a film, or the episode chosen from the series' progress, after the access decision.
    QCoro::Task<> openPrimaryPlayer();
    // The trailer, for everyone.
    QCoro::Task<> openTrailerPlayer();
    // The episodes sheet; the episode picked there plays after the access decision.
    QCoro::Task<> openEpisodesScreen();
    // The vote box's like (true) and dislike (false).
    QCoro::Task<> voteSingle(bool like);
    // The bookmark; signed out it asks for a sign-in first.
    QCoro::Task<> toggleWatchlist();
    // The play links when a source is open to the user; otherwise none, after telling the user why
    // (and opening the purchase page where buying helps).
    QCoro::Task<std::optional<SingleDownloadsData>> prepareOnlinePlaybackPayload(qint64 postId);
    // The player's parameters for a film (no episode), an episode, or the trailer.
    SinglePlayerParams playerParams(PlayerLaunchMode mode, const std::optional<SingleSeriesEpisode> &episode,
                                    std::optional<SingleDownloadsData> playLinks) const;

    // Purchase: the notice (or "باید اشتراک خریداری کنید." for a blank text), then the purchase page
    // 280 ms later while the title page lives. Also what the download box calls for a locked file.
    QCoro::Task<> openPurchaseWithMessage(QString text);
    // The subscription pill: reads the stored session again and pushes the purchase page (not
    // waited for) with this page's account view.
    QCoro::Task<> openPurchaseFromHeader();
    // The purchase page asks for a sign-in: it closes, the sign-in page opens, and after it the
    // download box is loaded again for the account.
    QCoro::Task<> handlePurchaseLoginRequest();
    // Sign-in, then the whole page loads again ("/single"), whether or not the user signed in.
    // True when the page then holds a valid session.
    QCoro::Task<bool> signInAndReload();

private:
    // Shows the player for the parameters over the page (through the opener's navigator) and
    // completes when it has closed.
    QCoro::Task<> openPlayerScreen(SinglePlayerParams params);
    QCoro::Task<> playPrimary(qint64 postId);
    QCoro::Task<> playEpisode(qint64 postId, SingleSeriesEpisode episode);
    // Runs work, showing what stopped it on the way to the player (the title service's message).
    QCoro::Task<> reportingPlayFailure(QCoro::Task<> work);

    QPointer<MediaSingleScreen> m_page;
};
