#pragma once

#include "features/home/title/title_page_bundle.h"
#include "features/home/title/title_page_state.h"

#include <QWidget>

#include <QCoroTask>

class ChromePageFrame;
class SingleContentView;
class QTimer;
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
    SingleContentView *content() const { return m_content; }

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

    MediaSingleScreenState *m_state;
    TitlePageActions *m_actions;
    ChromePageFrame *m_frame;
    WidthFittedScrollArea *m_scroll;
    SingleContentView *m_content = nullptr;
    int m_builtWidth = -1;
    bool m_sidebarBuilt = false;
    QTimer *m_relayout;
};
