#pragma once

#include "core/models/archive_launch_seed.h"
#include "features/browse/single_archive_screen_state.h"
#include "ui/navigation/navigator.h"

#include <QCoroTask>

#include <QWidget>
#include <memory>

class ChromePageFrame;
class DesktopApiService;
class ArchiveDesktopScreen;

// How the title page's archive page is opened: the seed and the opener (the API base, the opener's
// account view, shown until the page has read the stored session, the menus' lists and where its
// requests go).
struct SingleArchiveParams
{
    ArchiveLaunchSeed launchSeed;
    PageOpener opener;
};

// The archive as a page of its own over a title page, opened pre-filtered by a seed, in the shared
// chrome with the archive destination highlighted. Every section choice of its chrome returns to
// the home shell (a section of the user's own data passes the sign-in page first when no session is
// stored); titles picked in it open as title pages over it, and its live search stacks a further
// archive page.
class SingleArchiveScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit SingleArchiveScreen(SingleArchiveParams params, QWidget *parent = nullptr);
    ~SingleArchiveScreen() override;

    const SingleArchiveParams &params() const { return m_params; }
    ChromePageFrame *frame() const { return m_frame; }
    // The hosted archive screen.
    ArchiveDesktopScreen *archive() const { return m_archive; }

    void handleSidebarSelected(Section section);
    void openPlaySettingsFromSidebar();
    void openAccountFromSidebar();
    void handleTopMenuAction(TopCommandMenuAction action);
    void handleTopArchiveSelection(const TopCommandArchiveSelection &entry);
    void openArchiveFromHeader();
    void openPurchaseFromHeader();
    void openLiveSearchDialog();
    void openSingle(qint64 postId, const QString &title, const std::optional<QString> &imageUrl);
    void openArchiveFromSearch(const QString &query);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyChrome();
    void applySidebar();
    QCoro::Task<> openShellSection(Section section);
    // The opener handed to the pages this page pushes: its own, with this page's account view.
    PageOpener childOpener() const;

    SingleArchiveParams m_params;
    SingleArchiveScreenState *m_state;
    std::unique_ptr<DesktopApiService> m_api;
    ChromePageFrame *m_frame;
    ArchiveDesktopScreen *m_archive;
};
