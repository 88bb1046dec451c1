#pragma once

#include "core/models/archive_launch_seed.h"
#include "core/models/navigation_types.h"
#include "core/models/session.h"
#include "core/models/title_ref.h"
#include "core/services/title/player_models.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
class Navigator;
class QWidget;

// What a page pushed over the home shell gets from its opener and hands on to the pages it pushes:
// the navigator, the API base, the category menu's lists as they were when the first page was pushed, the
// opener's account view, and where the page's sign-in requests go (none: the shell's sign-in page).
struct PageOpener
{
    QPointer<Navigator> navigator;
    QString apiBase; // untrimmed, as the shell has it
    ShellMenus menus;
    bool hasSession = false;
    QString accountLabel;
    std::function<QCoro::Task<>()> onRequireLogin;

    // The sign-in request: the opener's, else the navigator's; completes when the sign-in page has
    // closed (at once when neither is there).
    QCoro::Task<> requireLogin() const;
    // A section, a menu footer action or a menu entry, asked of the shell (nothing once it is gone).
    void openSection(Section section) const;
    void openMenuAction(TopCommandMenuAction action) const;
    void openMenuSelection(const TopCommandArchiveSelection &entry) const;
};

// The purchase page as its opener wants it: the opener's API service (none: the page's own), what
// its sign-in requests and its chrome's search, archive and account actions do, and the session it
// acts for (none: the stored one).
struct PurchasePageRequest
{
    PageOpener opener;
    DesktopApiService *api = nullptr;
    std::function<void()> onRequireLogin;
    std::optional<Session> session;
    std::function<void()> onOpenLogin;
    std::function<void()> onOpenSearch;
    std::function<void()> onOpenArchive;
    QString title = QStringLiteral("خرید اشتراک");
};

// What the choices of a live search opened by a screen do for that screen.
struct LiveSearchChoices
{
    std::function<void(QString query)> onOpenArchive;
    OpenTitle onOpenTitle;
};

// The one way a screen asks for another. The window's navigator implements it for the home shell
// (the composition root builds the pages); a screen holds it (through its context or its opener)
// and never another part's header. Pages are pushed over the page that holds `from`; one asked for
// where there is no page stack is not shown, and the shell's places do nothing once the shell is gone.
class Navigator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Navigator() override = default;

    // The shell's places.
    virtual void openSection(Section section) = 0;
    virtual void openMenuAction(TopCommandMenuAction action) = 0;
    virtual void openMenuSelection(const TopCommandArchiveSelection &entry) = 0;
    // The shell's own ways into three sections (the top bar's pill, the shortcuts): unlike a section
    // chosen in the sidebar they keep the archive's way back, and the purchase section refreshes
    // the subscription days.
    virtual void openPurchaseSection() = 0;
    virtual void openPlaySettingsSection() = 0;
    virtual void openUserPanelSection() = 0;
    // The archive section, launched with a seed (its filters cleared first).
    virtual void openArchive(ArchiveLaunchSeed seed) = 0;
    virtual void openArchiveBySearch(const QString &query) = 0;
    virtual void openArchiveByArtist(const QString &name, const QString &displayName) = 0;
    virtual void openArchiveByUserList(qint64 listId) = 0;
    // The shell's sign-in page; completes when it has closed.
    virtual QCoro::Task<> requireLogin(bool openEasyLogin = false) = 0;
    // What a page pushed now by the shell is handed.
    virtual PageOpener shellOpener() = 0;

    // Pushed pages; each completes when its page has closed. A title page opened from the shell's
    // own view tells the shell when it closes.
    virtual QCoro::Task<> openTitle(QWidget *from, TitleRef title, PageOpener opener) = 0;
    virtual QCoro::Task<> openArchivePage(QWidget *from, ArchiveLaunchSeed seed, PageOpener opener) = 0;
    virtual QCoro::Task<> openPurchasePage(QWidget *from, PurchasePageRequest request) = 0;
    virtual QCoro::Task<> openPlayer(QWidget *from, SinglePlayerParams params) = 0;
    // A title page over the shell for a screen of the shell (it does not wait for the page).
    void showTitle(QWidget *from, TitleRef title);

    // The live search over `over`'s window, on the caller's API service; the caller does not wait
    // for it.
    virtual void openLiveSearch(QWidget *over, QString apiBase, DesktopApiService *api, LiveSearchChoices choices) = 0;
};
