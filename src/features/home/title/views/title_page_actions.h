#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

class MediaSingleScreen;

// The one place through which the title page's hero actions run: play, trailer, episodes, the title
// vote and the watchlist toggle. The controls call nothing else; the page's play, vote and
// watchlist work lives here and nowhere in the views.
class TitlePageActions final : public QObject
{
    Q_OBJECT
public:
    explicit TitlePageActions(MediaSingleScreen *page);

    QCoro::Task<> openPrimaryPlayer();
    QCoro::Task<> openTrailerPlayer();
    QCoro::Task<> openEpisodesScreen();
    QCoro::Task<> voteSingle(bool like);
    QCoro::Task<> toggleWatchlist();
    // The subscription pill.
    QCoro::Task<> openPurchaseFromHeader();

private:
    QPointer<MediaSingleScreen> m_page;
};
