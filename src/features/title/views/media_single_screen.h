#pragma once

#include "core/models/title_ref.h"
#include "core/time/scheduler.h"
#include "features/title/media_single_screen_state.h"
#include "ui/navigation/navigator.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class ChromePageFrame;
class CommentsTab;
class DownloadTab;
class SingleContentView;
struct SingleContentHandlers;
class TitleDownloadActions;
class TitlePageActions;
class WidthFittedScrollArea;

// How a title page is opened: the title, and its opener (the API base, the opener's account view,
// the category menu's lists and where the page's section, menu and sign-in requests go).
struct MediaSingleParams
{
    TitleRef title;
    PageOpener opener;
};

class QVariantAnimation;

// The title page: pushed over the home shell (or another page) for one title. It draws the shared
// chrome, shows the content view built from its state, and hands the chrome's choices back to the
// shell through its opener and return to the shell, however many pages are stacked over it. Before
// it acts on the account tile or a sidebar destination, and whenever it comes back into view, it
// reads the stored session again. What it pushes goes through the opener's navigator.
class MediaSingleScreen final : public QWidget
{
    Q_OBJECT
public:
    // How long a new width of the page must rest before the content is laid out for it again (the
    // sidebar's inset animates it); the first width the page gets while shown is laid out at once.
    static constexpr std::chrono::milliseconds kRelayoutDelay{80};

    explicit MediaSingleScreen(MediaSingleParams params, QWidget *parent = nullptr);
    ~MediaSingleScreen() override;

    const MediaSingleParams &params() const { return m_params; }
    MediaSingleScreenState &state() { return *m_state; }
    ChromePageFrame *frame() const { return m_frame; }
    TitlePageActions &actions() { return *m_actions; }
    // The download tab's hand-offs (method sheet, download manager, bulk, after a sign-in).
    TitleDownloadActions &downloads() { return *m_downloads; }
    SingleContentView *content() const { return m_content; }
    // Whether the page is still one of its stack's pages (a closed page lingers until deleted).
    bool isShown() const;

    // The chrome's actions.
    void handleSidebarSelected(Section section);
    void openPlaySettingsFromSidebar();
    void openAccountFromSidebar();
    void handleTopMenuAction(TopCommandMenuAction action);
    void handleTopArchiveSelection(const TopCommandArchiveSelection &entry);
    void openArchiveFromHeader();
    void openLiveSearchDialog();

    // The archive links and the other titles.
    void openArchiveByField(const QString &label, const QString &value);
    void openArchiveByGenre(const QString &genre);
    void openArchiveByYear(const QString &yearText);
    void openArchiveByUserList(const SingleUserListItem &list);
    void openArchiveFromSearch(const QString &query);
    void openSeededArchive(const ArchiveLaunchSeed &seed);
    void openRelatedSingle(const SingleRelatedItem &item);
    void openSearchSingle(qint64 postId, const QString &title, const std::optional<QString> &imageUrl);

    // Opens the sign-in page and takes over the session it leaves.
    QCoro::Task<> openAuthFlow(bool refreshDownloadsIfSessionChanged = true);

    // The opener handed to the pages this page pushes: its own, with this page's account view.
    PageOpener childOpener() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> openShellSection(Section section);
    QCoro::Task<> openAccount();
    void rebuild();
    void rebuildContent();
    // What the content's controls call.
    SingleContentHandlers contentHandlers();
    // The download box's fields changed and nothing else: the download tab alone follows them.
    void updateDownloadTab();
    // The hero's download button: the download tab, selected (again) and scrolled into view.
    void showDownloadTab();
    void scrollToDownloadTab();
    CommentsTab *commentsView();
    DownloadTab *downloadView();

    MediaSingleParams m_params;
    MediaSingleScreenState *m_state;
    TitlePageActions *m_actions;
    TitleDownloadActions *m_downloads;
    ChromePageFrame *m_frame;
    WidthFittedScrollArea *m_scroll;
    SingleContentView *m_content = nullptr;
    CommentsTab *m_commentsTab = nullptr;
    DownloadTab *m_downloadTab = nullptr;
    int m_builtWidth = -1;
    // Whether the view was resized while shown (its first real width came).
    bool m_hadShownWidth = false;
    bool m_sidebarBuilt = false;
    Scheduler::Handle m_relayout;
    // Deletes itself when it ends.
    QPointer<QVariantAnimation> m_scrollMotion;
};
