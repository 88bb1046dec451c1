#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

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

    QCoro::Task<> openPrimaryPlayer();
    QCoro::Task<> openTrailerPlayer();
    QCoro::Task<> openEpisodesScreen();
    QCoro::Task<> voteSingle(bool like);
    QCoro::Task<> toggleWatchlist();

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
    QPointer<MediaSingleScreen> m_page;
};
