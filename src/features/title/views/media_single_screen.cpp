#include "features/title/views/media_single_screen.h"

#include "core/async/guarded.h"
#include "core/async/detached.h"
#include "core/time/scheduler.h"
#include "features/title/views/comments_tab.h"
#include "features/title/views/download_tab.h"
#include "features/title/views/single_content_view.h"
#include "features/title/views/title_download_actions.h"
#include "features/title/views/title_page_actions.h"
#include "ui/chrome/chrome_page_frame.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/page_stack.h"
#include "ui/width_fitted_scroll_area.h"

#include <QScrollBar>
#include <QVariantAnimation>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr auto kNoticeDuration = 2000ms;
// The download button's scroll to the download tab: how long it takes, and the room left above
// the tab bar.
constexpr auto kDownloadRevealDuration = 260ms;
constexpr int kDownloadRevealMargin = 12;

// The comments view's send: the state's answer, false when the page has gone.
QCoro::Task<bool> sendCommentOf(Guarded<MediaSingleScreen> page, QString text, qint64 parentId)
{
    if (!page)
        co_return false;
    co_return co_await page->state().sendComment(std::move(text), parentId);
}

// The download tab's retry: a forced load of the box.
QCoro::Task<> retryDownloadsOf(Guarded<MediaSingleScreen> page)
{
    if (page)
        co_await page->state().loadDownloadLinks(true);
}

// What the state starts from: the card, the API base and the opener's account view.
MediaSingleStateParams stateParamsOf(const MediaSingleParams &params)
{
    MediaSingleStateParams p;
    p.apiBase = params.opener.apiBase;
    p.item = params.title.card;
    p.hasSession = params.opener.hasSession;
    p.accountLabel = params.opener.accountLabel;
    return p;
}

} // namespace

MediaSingleScreen::MediaSingleScreen(MediaSingleParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_state(new MediaSingleScreenState(stateParamsOf(m_params), this)),
      m_actions(new TitlePageActions(this)), m_downloads(new TitleDownloadActions(this))
{
    setObjectName(QStringLiteral("mediaSingleScreen"));
    m_scroll = new WidthFittedScrollArea;
    m_scroll->setObjectName(QStringLiteral("singleScroll"));
    m_scroll->installEventFilter(this);
    m_frame = new ChromePageFrame(ChromePageFrameLook::pushedPage(), m_scroll, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    const ShellMenus &menus = m_params.opener.menus;
    TopCommandBarParams bar;
    bar.onBack = [this] { ChromePageFrame::popOnce(this); };
    bar.onSearch = [this] { openLiveSearchDialog(); };
    bar.onLogoTap = [this] { handleSidebarSelected(Section::home); };
    bar.onOpenArchive = [this] { openArchiveFromHeader(); };
    bar.onMenuAction = [this](TopCommandMenuAction a) { handleTopMenuAction(a); };
    bar.onArchiveSelection = [this](const TopCommandArchiveSelection &e) { handleTopArchiveSelection(e); };
    bar.onSubscription = [this] { Detached::run(this, m_actions->openPurchaseFromHeader()); };
    bar.subscriptionLabel = QStringLiteral("خرید اشتراک");
    bar.menus = menus;
    m_frame->setTopBarParams(bar);

    connect(m_state, &MediaSingleScreenState::noticeRequested, this, [this](const QString &text) {
        if (auto *messages = MessageBar::of(this))
            messages->showMessage(text, kNoticeDuration);
    });
    // Starting reads the session and starts the load, changing the state at once: the sidebar is
    // built once, after that, instead of once per change, and the content when the view is shown.
    m_state->start();
    connect(m_state, &MediaSingleScreenState::changed, this, &MediaSingleScreen::rebuild);
    connect(m_state, &MediaSingleScreenState::downloadLinksChanged, this, &MediaSingleScreen::updateDownloadTab);
    rebuild();
}

MediaSingleScreen::~MediaSingleScreen() = default;

PageOpener MediaSingleScreen::childOpener() const
{
    PageOpener opener = m_params.opener;
    opener.hasSession = m_state->effectiveLoggedIn();
    opener.accountLabel = m_state->effectiveAccountLabel();
    return opener;
}

void MediaSingleScreen::rebuild()
{
    // The sidebar changes only with the account view.
    const bool hasSession = m_state->effectiveLoggedIn();
    const QString label = m_state->effectiveAccountLabel();
    if (m_sidebarBuilt && m_frame->sidebar()->params().hasSession == hasSession
        && m_frame->sidebar()->params().accountLabel == label) {
        rebuildContent();
        return;
    }
    m_sidebarBuilt = true;
    RightSidebarParams side;
    side.selected = Section::home;
    side.onSelected = [this](Section section) { handleSidebarSelected(section); };
    side.onOpenAccount = [this] { openAccountFromSidebar(); };
    side.onOpenPlaySettings = [this] { openPlaySettingsFromSidebar(); };
    side.hasSession = hasSession;
    side.accountLabel = label;
    m_frame->setSidebarParams(side);
    rebuildContent();
}

SingleContentHandlers MediaSingleScreen::contentHandlers()
{
    SingleContentHandlers h;
    const Guarded self(this);
    h.onRetry = [self] {
        if (self)
            Detached::run(self.get(), self->m_state->loadSingle());
    };
    h.onOpenArchiveByYear = [self](const QString &year) {
        if (self)
            self->openArchiveByYear(year);
    };
    h.onOpenArchiveByGenre = [self](const QString &genre) {
        if (self)
            self->openArchiveByGenre(genre);
    };
    h.onSelectTab = [self](SingleTab tab) {
        if (self)
            self->m_state->handleSelectTab(tab);
    };
    h.onDownload = [self] {
        if (self)
            self->showDownloadTab();
    };
    h.onPlay = [self] {
        if (self)
            Detached::run(self.get(), self->m_actions->openPrimaryPlayer());
    };
    h.onTrailer = [self] {
        if (self)
            Detached::run(self.get(), self->m_actions->openTrailerPlayer());
    };
    h.onEpisodes = [self] {
        if (self)
            Detached::run(self.get(), self->m_actions->openEpisodesScreen());
    };
    h.onToggleWatchlist = [self] {
        if (self)
            Detached::run(self.get(), self->m_actions->toggleWatchlist());
    };
    h.onVote = [self](bool like) {
        if (self)
            Detached::run(self.get(), self->m_actions->voteSingle(like));
    };
    h.tabs.onOpenRelated = [self](const SingleRelatedItem &item) {
        if (self)
            self->openRelatedSingle(item);
    };
    h.tabs.onOpenArchiveField = [self](const QString &label, const QString &value) {
        if (self)
            self->openArchiveByField(label, value);
    };
    h.tabs.onOpenList = [self](const SingleUserListItem &list) {
        if (self)
            self->openArchiveByUserList(list);
    };
    h.tabs.onRetryDownloads = [self] {
        if (self)
            Detached::run(self.get(), retryDownloadsOf(self));
    };
    h.tabs.onRetryComments = [self] {
        if (self)
            Detached::run(self.get(), self->m_state->loadComments(true));
    };

    return h;
}

void MediaSingleScreen::rebuildContent()
{
    // Before the view is first shown its width is a guess: the first content waits for the show,
    // which builds it for the width the window gives.
    if (!m_content && !m_scroll->isVisible())
        return;
    const int width = m_scroll->viewport()->width();
    // At the width it was built for, the content shown takes the new values where they stand; a
    // new width gets a content laid out for it.
    const bool inPlace = m_content && width == m_builtWidth;
    SingleContentView::Inputs in;
    in.values = m_state->displayValues();
    in.downloadLoading = m_state->downloadLinksLoading();
    in.downloadError = m_state->downloadLinksError();
    // The comments and download views outlive the content they sit in: out of it before it goes,
    // and out of its band when their tab is no longer the one shown.
    const auto takeOut = [this, inPlace, &in](QWidget *view, SingleTab tab) {
        if (view && view->parentWidget() != this && (!inPlace || in.values.activeTab != tab)) {
            view->hide();
            view->setParent(this);
        }
    };
    takeOut(m_commentsTab, SingleTab::comments);
    takeOut(m_downloadTab, SingleTab::download);
    if (in.values.activeTab == SingleTab::comments)
        in.commentsView = commentsView();
    else if (in.values.activeTab == SingleTab::download)
        in.downloadView = downloadView();
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (inPlace) {
        m_content->setInputs(in);
        // As below: the page keeps the height that holds its place.
        m_content->setMinimumHeight(scrolled > 0 ? scrolled + m_scroll->viewport()->height() : 0);
        m_scroll->fitContent();
        m_scroll->verticalScrollBar()->setValue(scrolled);
        return;
    }
    m_builtWidth = width;
    const SingleContentCarryOver carried = SingleContentCarryOver::of(m_content);
    m_content = new SingleContentView(in, contentHandlers(), width, m_frame->widthAtRest(width));
    carried.applyTo(m_content);
    // The page stays where it is scrolled to, also when the new content is shorter (another tab, a
    // tab that loads): the tab row and all above it keep their place under the pointer, and the page
    // keeps the height that takes; the band below may end sooner.
    if (scrolled > 0)
        m_content->setMinimumHeight(scrolled + m_scroll->viewport()->height());
    m_scroll->setContent(m_content);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

void MediaSingleScreen::updateDownloadTab()
{
    // The rest of the page does not show the box: only the tab's view is redrawn, in place. A
    // hidden tab takes the box when it is next shown.
    if (m_downloadTab && m_state->activeTab() == SingleTab::download && m_content
        && m_content->isAncestorOf(m_downloadTab))
        downloadView();
}

void MediaSingleScreen::showDownloadTab()
{
    // Selected already or not, the tab's rows are what the user asked to see: once the page has
    // the tab in place (a rebuild lays it out on the next turn), it is scrolled to them.
    m_state->handleSelectTab(SingleTab::download);
    QTimer::singleShot(0, this, [this] { scrollToDownloadTab(); });
}

void MediaSingleScreen::scrollToDownloadTab()
{
    if (!m_content || m_state->activeTab() != SingleTab::download)
        return;
    QWidget *bar = m_content->findChild<QWidget *>(QStringLiteral("singleTabBar"));
    if (!bar)
        return;
    m_scroll->fitContent();
    QScrollBar *scrollBar = m_scroll->verticalScrollBar();
    // The tab bar at the top of the view, the tab's rows under it (as far as the page goes).
    const int target =
        std::clamp(bar->mapTo(m_content, QPoint(0, 0)).y() - kDownloadRevealMargin, 0, scrollBar->maximum());
    if (m_scrollMotion)
        m_scrollMotion->stop();
    const QPointer<QScrollBar> guardBar(scrollBar);
    m_scrollMotion = Motion::animate(this, scrollBar->value(), target, kDownloadRevealDuration, Motion::easeOutCubic(),
                                     [guardBar](const QVariant &v) {
                                         if (guardBar)
                                             guardBar->setValue(v.toInt());
                                     },
                                     {});
}

bool MediaSingleScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The first content is built as the view is shown, when the window has given it its width; a
    // view shown again at another width gets the content for that width (the wide or the narrow
    // form) at once.
    if (watched == m_scroll && event->type() == QEvent::Show && m_scroll->viewport()->width() != m_builtWidth)
        rebuildContent();
    if (watched != m_scroll || event->type() != QEvent::Resize)
        return QWidget::eventFilter(watched, event);
    // The first real width is laid out at once; later ones once they settle. A content built before
    // the window's layout gave the view its width (shown with a default size, or before the page was
    // shown) was built for a guess, and is not left in the page for the settling delay.
    const bool firstShownWidth = !m_hadShownWidth && m_scroll->isVisible();
    if (m_scroll->isVisible())
        m_hadShownWidth = true;
    if (m_builtWidth <= 0 || firstShownWidth) {
        QTimer::singleShot(0, this, [this] {
            if (m_scroll->viewport()->width() != m_builtWidth)
                rebuildContent();
        });
    } else {
        m_relayout.cancel();
        m_relayout = Scheduler::current().singleShot(kRelayoutDelay, this, [this] {
            if (m_scroll->viewport()->width() != m_builtWidth)
                rebuildContent();
        });
    }
    return QWidget::eventFilter(watched, event);
}

CommentsTab *MediaSingleScreen::commentsView()
{
    if (!m_commentsTab) {
        const Guarded self(this);
        CommentsTab::Handlers h;
        h.onRetry = [self] {
            if (self)
                Detached::run(self.get(), self->m_state->loadComments(true));
        };
        h.onLoadMore = [self] {
            if (self)
                self->m_state->loadMoreComments();
        };
        h.onSortChanged = [self](CommentSort sort) {
            if (self)
                self->m_state->setCommentsSort(sort);
        };
        h.onSend = [self](QString text, qint64 parentId) { return sendCommentOf(self, std::move(text), parentId); };
        h.onVote = [self](const SingleCommentItem &comment, CommentVoteChoice choice) {
            if (self)
                Detached::run(self.get(), self->m_state->voteComment(comment, choice));
        };
        h.onNotice = [self](const QString &text) {
            if (self)
                self->m_state->notice(text);
        };
        m_commentsTab = new CommentsTab(std::move(h), this);
    }
    const std::optional<SingleDetail> &detail = m_state->detail();
    CommentsTab::Inputs inputs;
    inputs.lastCommentAuthor = detail ? detail->lastCommentAuthor : OptionalText();
    inputs.lastCommentText = detail ? detail->lastCommentText : OptionalText();
    inputs.thread = m_state->commentThread();
    inputs.state = m_state->comments();
    m_commentsTab->setInputs(std::move(inputs));
    m_commentsTab->show();
    return m_commentsTab;
}

DownloadTab *MediaSingleScreen::downloadView()
{
    if (!m_downloadTab) {
        const Guarded self(this);
        DownloadTabHandlers h;
        h.onRetry = [self] {
            if (self)
                Detached::run(self.get(), retryDownloadsOf(self));
        };
        h.onDownloadRequest = [self](const DownloadLabels::DownloadRequest &request) {
            if (self)
                Detached::run(self.get(), self->m_downloads->handleDownloadRequest(request));
        };
        h.onBulkDownloadRequests = [self](const QList<DownloadLabels::DownloadRequest> &requests) {
            // Not tied to the page: a bulk hand-off runs to its end.
            if (self)
                Detached::run(self->m_downloads->handleBulkDownloadRequests(requests));
        };
        h.onPurchaseRequired = [self](const QString &notice) {
            if (self)
                Detached::run(self.get(), self->m_actions->openPurchaseWithMessage(notice));
        };
        m_downloadTab = new DownloadTab(std::move(h), this);
    }
    DownloadTab::Inputs inputs;
    inputs.data = m_state->downloadLinks();
    inputs.loading = m_state->downloadLinksLoading();
    inputs.error = m_state->downloadLinksError();
    inputs.title = m_state->displayValues().displayTitle;
    inputs.revision = m_state->downloadLinksRevision();
    m_downloadTab->setInputs(std::move(inputs));
    m_downloadTab->show();
    return m_downloadTab;
}

bool MediaSingleScreen::isShown() const
{
    const PageStack *stack = PageStack::of(this);
    return stack && stack->pages().contains(const_cast<MediaSingleScreen *>(this));
}

void MediaSingleScreen::handleSidebarSelected(Section section)
{
    Detached::run(this, openShellSection(section));
}

void MediaSingleScreen::openPlaySettingsFromSidebar()
{
    handleSidebarSelected(Section::playSettings);
}

void MediaSingleScreen::openAccountFromSidebar()
{
    Detached::run(this, openAccount());
}

// A destination of the sidebar (or the logo): the shell shows it, whatever pages are stacked over
// it. One that shows the user's own data passes the sign-in page first when the stored session,
// read again now, holds none; it is shown once the user has signed in there.
QCoro::Task<> MediaSingleScreen::openShellSection(Section section)
{
    const Guarded self(this);
    co_await m_state->refreshSessionState();
    if (!self)
        co_return;
    if (m_state->needsSignInFor(section)) {
        co_await openAuthFlow();
        if (!self || m_state->needsSignInFor(section) || !isShown())
            co_return;
    }
    m_params.opener.openSection(section);
    ChromePageFrame::popToFirst(this);
}

// The account tile: the user panel when the stored session, read again now, holds one; otherwise
// the sign-in page over this page, which stays up until the user leaves it.
QCoro::Task<> MediaSingleScreen::openAccount()
{
    const Guarded self(this);
    co_await m_state->refreshSessionState();
    if (!self)
        co_return;
    if (m_state->needsSignInFor(Section::userPanel)) {
        co_await openAuthFlow();
        co_return;
    }
    m_params.opener.openSection(Section::userPanel);
    ChromePageFrame::popToFirst(this);
}

void MediaSingleScreen::handleTopMenuAction(TopCommandMenuAction action)
{
    m_params.opener.openMenuAction(action);
    ChromePageFrame::popToFirst(this);
}

void MediaSingleScreen::handleTopArchiveSelection(const TopCommandArchiveSelection &entry)
{
    m_params.opener.openMenuSelection(entry);
    ChromePageFrame::popToFirst(this);
}

void MediaSingleScreen::openArchiveFromHeader()
{
    m_params.opener.openSection(Section::archive);
    ChromePageFrame::popToFirst(this);
}

void MediaSingleScreen::openLiveSearchDialog()
{
    Navigator *navigator = m_params.opener.navigator;
    if (!navigator)
        return;
    const Guarded self(this);
    LiveSearchChoices choices;
    choices.onOpenArchive = [self](QString text) {
        if (self)
            self->openArchiveFromSearch(text);
    };
    choices.onOpenTitle = [self](const TitleRef &title) {
        if (self)
            self->openSearchSingle(title.postId(), title.card.title, title.card.posterUrl);
    };
    navigator->openLiveSearch(this, m_params.opener.apiBase, &m_state->api(), std::move(choices));
}

void MediaSingleScreen::openArchiveByField(const QString &label, const QString &value)
{
    if (const auto seed = TitleDisplay::seedForField(label, value))
        openSeededArchive(*seed);
}

void MediaSingleScreen::openArchiveByGenre(const QString &genre)
{
    if (const auto seed = TitleDisplay::seedForGenre(genre))
        openSeededArchive(*seed);
}

void MediaSingleScreen::openArchiveByYear(const QString &yearText)
{
    if (const auto seed = TitleDisplay::seedForYear(TitleDisplay::yearTextOf(yearText)))
        openSeededArchive(*seed);
}

void MediaSingleScreen::openArchiveByUserList(const SingleUserListItem &list)
{
    if (const auto seed = TitleDisplay::seedForUserList(list))
        openSeededArchive(*seed);
}

void MediaSingleScreen::openArchiveFromSearch(const QString &query)
{
    if (const auto seed = TitleDisplay::seedForSearch(query))
        openSeededArchive(*seed);
}

// The archive page over this one, not waited for.
void MediaSingleScreen::openSeededArchive(const ArchiveLaunchSeed &seed)
{
    if (Navigator *navigator = m_params.opener.navigator)
        Detached::run(this, navigator->openArchivePage(this, seed, childOpener()));
}

void MediaSingleScreen::openRelatedSingle(const SingleRelatedItem &item)
{
    openSearchSingle(item.postId, item.title, item.posterUrl);
}

// Another title page over this one, not waited for.
void MediaSingleScreen::openSearchSingle(qint64 postId, const QString &title, const std::optional<QString> &imageUrl)
{
    if (Navigator *navigator = m_params.opener.navigator)
        Detached::run(this,
                      navigator->openTitle(this, TitleRef::picked(postId, title, imageUrl, QStringLiteral("query-")),
                                           childOpener()));
}

QCoro::Task<> MediaSingleScreen::openAuthFlow(bool refreshDownloadsIfSessionChanged)
{
    const Guarded self(this);
    QCoro::Task<> closed = m_params.opener.requireLogin();
    co_await std::move(closed);
    if (!self)
        co_return;
    if (refreshDownloadsIfSessionChanged)
        co_await m_state->followStoredSession();
    else
        co_await m_state->refreshSessionState();
}

void MediaSingleScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back in view (a page above it closed): a sign-in or sign-out made up there shows here too.
    Detached::run(this, m_state->followStoredSession());
}
