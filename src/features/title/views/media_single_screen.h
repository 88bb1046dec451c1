#pragma once

#include "features/title/title_page_bundle.h"
#include "features/title/title_page_state.h"

#include <QWidget>

#include <QCoroTask>

class ChromePageFrame;
class CommentsTab;
class DownloadTab;
class SingleContentView;
class QTimer;
class TitleDownloadActions;
class TitlePageActions;
class WidthFittedScrollArea;

// The title page: pushed over the home shell (or another page) for one title. It draws the shared
// chrome, shows the content view built from its state, and hands the chrome's choices back to the
// shell through the bundle it was given: section choices close only this page, the account tile,
// the menus and the archive action return to the shell.
class MediaSingleScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit MediaSingleScreen(MediaSingleParams params, QWidget *parent = nullptr);
    ~MediaSingleScreen() override;

    MediaSingleScreenState &state() { return *m_state; }
    ChromePageFrame *frame() const { return m_frame; }
    TitlePageActions &actions() { return *m_actions; }
    // The download tab's hand-offs (method sheet, download manager, bulk, after a sign-in).
    TitleDownloadActions &downloads() { return *m_downloads; }
    SingleContentView *content() const { return m_content; }
    // The comments tab's view (made when the tab is first shown).
    CommentsTab *commentsTab() const { return m_commentsTab; }
    // The download tab's view (made when the tab is first shown).
    DownloadTab *downloadTab() const { return m_downloadTab; }
    // Whether the page is still one of its stack's pages (a closed page lingers until deleted).
    bool isShown() const;

    // The chrome's actions.
    void handleSidebarSelected(int index);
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

    // The bundle and account view handed to the pages this page pushes.
    MediaSingleParams paramsForTitle(HomeMediaItem item) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void rebuildContent();
    void push(QWidget *page);
    CommentsTab *commentsView();
    DownloadTab *downloadView();

    MediaSingleScreenState *m_state;
    TitlePageActions *m_actions;
    TitleDownloadActions *m_downloads;
    ChromePageFrame *m_frame;
    WidthFittedScrollArea *m_scroll;
    SingleContentView *m_content = nullptr;
    CommentsTab *m_commentsTab = nullptr;
    DownloadTab *m_downloadTab = nullptr;
    int m_builtWidth = -1;
    bool m_sidebarBuilt = false;
    QTimer *m_relayout;
};
