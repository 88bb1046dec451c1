#pragma once

#include "features/account/user_lists_desktop_screen_state.h"
#include "ui/navigation/screen_context.h"
#include "ui/overlay_host.h"

#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <utility>

#include <QCoroTask>

class PanelSurfaceCard;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class WidthFittedScrollArea;
namespace ListScreenParts {
class CardGrid;
class ScreenPages;
} // namespace ListScreenParts

// What the user panel hands its lists part.
struct UserListsDesktopScreenParams
{
    // The panel's context: the API base, the shell's service (not owned), the session and the
    // navigator its sign-in requests and title pages go to.
    ScreenContext context;
};

// The user's own lists: a pane of the lists (14 a page, the next asked for while the pane is
// within 420 px of its end, scrolled there or not yet filled) and a pane with the selected list's
// titles, drawn from its state (see UserListsDesktopScreenState). Lists are created, edited and
// deleted, and titles added, through the list dialogs; every change reloads the lists from page 1.
// The panes' placement and scroll positions are the view's own.
class UserListsDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLoadMoreDistance = 420;
    static constexpr int kTwoPaneWidth = 1240;
    static constexpr int kListPaneWidth = 360;
    static constexpr int kItemCellHeight = 320;
    static constexpr int kPaneGap = 14;
    static constexpr int kGridBottomMargin = 12;

    explicit UserListsDesktopScreen(UserListsDesktopScreenParams params, QWidget *parent = nullptr);

    // The host rebuilt the screen: it starts over when the trimmed base, the user or the token differ.
    void setParams(UserListsDesktopScreenParams params);

    UserListsDesktopScreenState &state() { return *m_state; }

    // Item grid columns for a width: width / 210, held between 2 and 5.
    static int itemColumnsFor(int width);
    // Whether a notice reads as a success: it holds "حذف شد", or "موفق" without "ناموفق".
    static bool noticeReadsAsSuccess(const QString &notice);

    // The buttons that open a dialog: deleting the selected list, creating a list or editing one,
    // adding a title to the selected list.
    void confirmDeleteList();
    void openCreateOrEditDialog(std::optional<UserManagedList> list = std::nullopt);
    void openAddItemDialog();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> runDeleteList();
    QCoro::Task<> runCreateOrEdit(std::optional<UserManagedList> list);
    QCoro::Task<> runAddItem();
    QCoro::Task<QVariant> showDialog(QWidget *dialog, OverlayOptions options);
    void rebuild();
    void rebuildListPane();
    void rebuildDetailsPane();
    void placePanes();
    void revealDetails();
    // Stacked, the page scrolls the notice line into its view.
    void revealNotice();
    // The focus leaves a widget inside holder before holder's content is made again.
    static void dropFocusIn(QWidget *holder);
    // A pane's height at a width when nothing in it scrolls, and the least it may take (one whole
    // card, or all of it when it holds less).
    std::pair<int, int> listPaneHeights(int width) const;
    std::pair<int, int> detailsPaneHeights(int width) const;

    UserListsDesktopScreenParams m_params;
    UserListsDesktopScreenState *m_state;
    bool m_twoPanes = false;

    // The list whose titles the grid holds: another one's start at their top.
    std::optional<qint64> m_gridListId;
    // Stacked, the height the details pane keeps while the titles on view load again.
    int m_keptDetailsHeight = 0;
    // Stacked, the details pane is to be kept in view until the user scrolls the page.
    bool m_revealDetails = false;
    bool m_placingPanes = false;

    ListScreenParts::ScreenPages *m_pages = nullptr;
    QScrollArea *m_paneScroll = nullptr;
    QWidget *m_panes = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    PanelSurfaceCard *m_listPane = nullptr;
    PanelSurfaceCard *m_detailsPane = nullptr;
    // Lists pane.
    QLabel *m_listCount = nullptr;
    QStackedWidget *m_listBody = nullptr;
    WidthFittedScrollArea *m_listScroll = nullptr;
    QVBoxLayout *m_listCards = nullptr;
    QWidget *m_listMoreSpinner = nullptr;
    QWidget *m_listEmpty = nullptr;
    QWidget *m_listPage = nullptr;
    // Details pane.
    QStackedWidget *m_detailsBody = nullptr;
    QWidget *m_detailsNone = nullptr;
    QWidget *m_detailsList = nullptr;
    QLabel *m_detailsTitle = nullptr;
    QWidget *m_detailsMeta = nullptr;
    QLabel *m_noticeLine = nullptr;
    QStackedWidget *m_itemsBody = nullptr;
    WidthFittedScrollArea *m_itemScroll = nullptr;
    ListScreenParts::CardGrid *m_itemGrid = nullptr;
    QWidget *m_itemsEmpty = nullptr;
};
