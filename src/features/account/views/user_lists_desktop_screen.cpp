/*
 * Shows the screen where a user manages their lists of titles: a pane of list cards and a pane for
 * the selected list's titles, side by side or stacked. Data, selection and requests live in
 * m_state; its changed signal runs rebuild(), which shows a spinner, a sign-in or error page, or
 * refills both panes and then calls placePanes(). Taps either call the state directly or start a
 * coroutine that opens a dialog and acts on a true answer. The panes are placed by hand, so
 * placePanes() shares m_twoPanes, m_placingPanes, m_revealDetails and m_keptDetailsHeight with the
 * scroll, notice and event handlers.
 */
#include "features/account/views/user_lists_desktop_screen.h"
#include "ui/spinner.h"

#include "ui/theme/app_theme.h"
#include "ui/browse_page.h"
#include "core/async/detached.h"
#include "ui/elided_text.h"
#include "ui/cards/network_cover_image.h"
#include "core/services/desktop_api_service.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_screen.h"
#include "features/account/views/panel_tone.h"
#include "ui/state_view.h"
#include "ui/list_screen_parts.h"
#include "features/account/views/ticket_support_parts.h"
#include "features/account/views/user_list_dialogs.h"
#include "core/async/guarded.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"
#include "ui/width_fitted_scroll_area.h"
#include "ui/widget_presence.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSet>
#include <QStackedWidget>
#include <algorithm>

using namespace ListScreenParts;

namespace {

const QString kSignInMessage = QStringLiteral("برای مدیریت لیست\u200Cها، ابتدا وارد حساب شوید.");
const QString kSignInAction = QStringLiteral("ورود به حساب");
const QString kRetry = QStringLiteral("تلاش دوباره");
const QString kNewList = QStringLiteral("ساخت لیست جدید");
const QString kListsIcon = QStringLiteral("assets/icons/ic_panel_lists.svg");
const QString kEditIcon = QStringLiteral("assets/icons/ic_panel_edit_profile.svg");
const QString kYourLists = QStringLiteral("لیست\u200Cهای شما");
const QString kNoLists = QStringLiteral("هنوز لیستی برای این حساب ساخته نشده است.");
const QString kPickList = QStringLiteral("از ستون سمت راست یکی از لیست\u200Cها را انتخاب کن.");
const QString kFirstList = QStringLiteral("با ساخت اولین لیست، بخش مدیریت آیتم\u200Cها همینجا فعال می\u200Cشود.");
const QString kAddItem = QStringLiteral("افزودن آیتم");
const QString kEditList = QStringLiteral("ویرایش لیست");
const QString kDeleteList = QStringLiteral("حذف لیست");
const QString kNoItems = QStringLiteral("این لیست هنوز آیتمی ندارد.");
const QString kView = QStringLiteral("مشاهده");
const QString kRemove = QStringLiteral("حذف");

// Any kind other than series reads as a film, so a new value of UserManagedListType needs a branch
// of its own here.
QString typeLabel(UserManagedListType type)
{
    return type == UserManagedListType::series ? QStringLiteral("سریال") : QStringLiteral("فیلم");
}

QColor muted()
{
    return QColor::fromRgba(AppTheme::Colors::panelText);
}

// Both panes take their padding from here. The height methods read the margins back from the card
// and its layout, so this number is not repeated there.
PanelSurfaceCard *paneCard(QWidget *content)
{
    PanelCardLook look;
    look.padding = QMargins(16, 16, 16, 16);
    return new PanelSurfaceCard(content, look);
}

// One list in the lists pane: its kind, its count, its title and description; amber when selected.
class UserListSummaryCard final : public TapButton
{
public:
    // A card is a snapshot of its list and has no setters: a change in the title, count or
    // selection shows up because rebuildListPane() makes the cards again.
    UserListSummaryCard(const UserManagedList &list, bool selected, std::function<void()> onTap)
        : TapButton(std::move(onTap)), m_selected(selected)
    {
        setObjectName(QStringLiteral("userListCard"));
        // The paintEvent() below does not draw this text; the title the user sees is the label
        // added to the column.
        setText(list.title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->addWidget(new PanelInlineBadge(typeLabel(list.type), PanelTone::info()));
        top->addStretch(1);
        top->addWidget(textLabel(QString::number(list.itemCount) + QStringLiteral(" آیتم"),
                                 AppTheme::font(AppTheme::TextRole::bodySmall, 12, 500), muted(), {}, false));
        column->addLayout(top);
        column->addWidget(textLabel(list.title, AppTheme::font(AppTheme::TextRole::titleSmall, 15, 700),
                                    QColor::fromRgba(AppTheme::Colors::text)));
        // Trimming serves the test alone: a description of nothing but spaces gets the
        // placeholder, any other is passed on as it was written.
        auto *description =
            new ElidedText(list.description.trimmed().isEmpty() ? QStringLiteral("بدون توضیح") : list.description, 1);
        description->setFont(AppTheme::font(AppTheme::TextRole::bodySmall, 12, 400));
        description->setColor(muted());
        column->addWidget(description);
        // Runs last, when the children are already in the card; findChildren() also reaches the
        // badge and count in the nested row. Mouse events then go to the card itself. A child
        // added after this loop would need the attribute set separately.
        for (QWidget *w : findChildren<QWidget *>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool isSelected() const { return m_selected; }

protected:
    // Replaces the button's own painting entirely, so the outline, the fill and the hover look all
    // come from here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_selected ? QColor::fromRgba(AppTheme::Colors::highlight)
                                 : AppTheme::color(AppTheme::Colors::hairline),
                      m_selected ? 1.5 : 1));
        // Selection is tested before hover, so a selected card keeps its 0x0C veil under the
        // pointer, while the others go from 0x05 to 0x0A.
        p.setBrush(AppTheme::color(AppTheme::Colors::veil, m_selected ? 0x0C : underMouse() ? 0x0A : 0x05));
        // The inset is half of the 1.5 pen, so the thicker outline of a selected card lies wholly
        // within the widget instead of being cut at its edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 16, 16);
    }

private:
    bool m_selected;
};

// The poster of an item card, which opens the title.
class PosterButton final : public TapButton
{
public:
    PosterButton(const QString &imageUrl, std::function<void()> onTap) : TapButton(std::move(onTap))
    {
        auto *cover = new NetworkCoverImage(imageUrl, CornerRadii::all(14), nullptr, Qt::AlignCenter);
        cover->setBottomShade(0, 0xB0);
        // The cover fills the button, so without this it would be the widget under the pointer in
        // place of the button.
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(cover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    // Draws nothing, which also keeps the base class's painting out; the picture comes from the
    // cover child, which spans the button with no margins.
    void paintEvent(QPaintEvent *) override { }
};

// One title of the selected list: the poster, the title, and the view and remove buttons.
PanelSurfaceCard *managedListItemCard(const QueryMediaItem &item, bool removing, std::function<void()> onOpen,
                                      std::function<void()> onRemove)
{
    // The poster and the view button share onOpen, so both lead to the same place; only the remove
    // button has a callback of its own.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // A title with no picture hands the cover an empty address. The stretch of 1 gives the poster
    // the height that the title and the buttons leave in the grid's fixed cell.
    column->addWidget(new PosterButton(item.imageUrl.value_or(QString()), onOpen), 1);
    auto *title = new ElidedText(item.title, 2);
    title->setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 14, 700));
    title->setColor(QColor::fromRgba(AppTheme::Colors::text));
    column->addWidget(title);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *view = new PanelActionButton(kView, onOpen, std::nullopt, PanelActionButton::Variant::secondary);
    view->setObjectName(QStringLiteral("listItemView"));
    // The caller passes the same flag for each card, so while one removal runs, the cards built in
    // that time all get an empty callback and none of them can start a second one.
    auto *remove = new PanelActionButton(kRemove, removing ? std::function<void()>() : onRemove, std::nullopt,
                                         PanelActionButton::Variant::danger);
    remove->setObjectName(QStringLiteral("listItemRemove"));
    buttons->addWidget(view);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    column->addLayout(buttons);
    PanelCardLook look;
    look.dashed = true;
    look.padding = QMargins(10, 10, 10, 10);
    look.radius = 18;
    auto *card = new PanelSurfaceCard(content, look);
    card->setObjectName(QStringLiteral("listItemCard"));
    return card;
}

} // namespace

// The order matters: the state is made first, then the widgets, then the connections, and
// bootstrap() comes last. A signal sent during bootstrap() then finds rebuild() connected and the
// widgets it fills in place.
UserListsDesktopScreen::UserListsDesktopScreen(UserListsDesktopScreenParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)),
      m_state(new UserListsDesktopScreenState(
          {m_params.context.apiBase, m_params.context.api, m_params.context.session}, this))
{
    // Tells the state whether the user is near the end of the list cards: the content page is up,
    // the cards rather than the empty message are current, and less than kLoadMoreDistance is left
    // to scroll. The function reads m_pages, m_listBody and m_listScroll, which are made further
    // down, so it must not be called before the constructor has built them.
    m_state->setListsView(new WidgetPresence(this), [this] {
        return m_pages->contentShown() && m_listBody->currentWidget() == m_listPage
            && remainingScroll(m_listScroll) < kLoadMoreDistance;
    });
    setObjectName(QStringLiteral("userListsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *create = new PanelActionButton(
        kNewList, [this] { openCreateOrEditDialog(); }, kListsIcon);
    create->setObjectName(QStringLiteral("userListsCreate"));
    auto *layoutPage = new QWidget;
    QVBoxLayout *column = actionColumn(layoutPage, create);

    // Lists pane.
    auto *listContent = new QWidget;
    auto *listColumn = new QVBoxLayout(listContent);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(12);
    // Kept for listPaneHeights(), which measures the heading as item 0 of this layout and adds its
    // spacing; the heading has to stay the first row.
    m_listColumn = listColumn;
    auto *heading = new QHBoxLayout;
    heading->addWidget(textLabel(kYourLists, AppTheme::font(AppTheme::TextRole::titleSmall, 17, 700),
                                 QColor::fromRgba(AppTheme::Colors::text), {}, false));
    heading->addStretch(1);
    m_listCount = textLabel(QString(), AppTheme::font(AppTheme::TextRole::labelMedium, 12, 600),
                            QColor::fromRgba(AppTheme::Colors::highlight), Qt::AlignCenter, false);
    m_listCount->setObjectName(QStringLiteral("userListsCount"));
    m_listCount->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid "
                                              "%3; border-radius: 11px; padding: 2px 10px; }")
                                   .arg(AppTheme::cssColor(AppTheme::Colors::highlight),
                                        AppTheme::cssColor(AppTheme::Colors::highlight, 0.10),
                                        AppTheme::cssColor(AppTheme::Colors::highlight, 0.35)));
    heading->addWidget(m_listCount);
    listColumn->addLayout(heading);
    m_listBody = new QStackedWidget;
    m_listScroll = new WidthFittedScrollArea;
    seeThrough(m_listScroll);
    m_listScroll->setObjectName(QStringLiteral("userListsPaneScroll"));
    auto *cardsHolder = new QWidget;
    m_listCards = new QVBoxLayout(cardsHolder);
    m_listCards->setContentsMargins(0, 0, 0, 12);
    m_listCards->setSpacing(10);
    m_listScroll->setContent(cardsHolder);
    m_listMoreSpinner = panelSpinner(20);
    m_listMoreSpinner->hide();
    // The stack's page is this wrapper around the scroll area and the spinner, not the scroll area
    // itself, so comparisons with m_listBody's current widget must use m_listPage.
    m_listPage = withBottomFloater(m_listScroll, m_listMoreSpinner, 6);
    m_listEmpty = new StateView(StateView::Look::compactCard, StateView::Kind::empty,
                                {kNoLists, kNewList, [this] { openCreateOrEditDialog(); }});
    m_listBody->addWidget(m_listPage);
    m_listBody->addWidget(m_listEmpty);
    listColumn->addWidget(m_listBody, 1);
    m_listPane = paneCard(listContent);
    m_listPane->setObjectName(QStringLiteral("userListsPane"));

    // Details pane.
    m_detailsBody = new QStackedWidget;
    // An empty holder: rebuildDetailsPane() puts a new message in it each time no list is
    // selected, since the wording depends on whether there are lists at all.
    m_detailsNone = new QWidget;
    new QVBoxLayout(m_detailsNone);
    m_detailsNone->layout()->setContentsMargins(0, 0, 0, 0);
    m_detailsList = new QWidget;
    auto *details = new QVBoxLayout(m_detailsList);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_detailsTitle = textLabel(QString(), AppTheme::font(AppTheme::TextRole::titleMedium, 19, 700),
                               QColor::fromRgba(AppTheme::Colors::text));
    m_detailsTitle->setObjectName(QStringLiteral("userListTitle"));
    header->addWidget(m_detailsTitle, 1);
    // Right to left: delete, edit, then add at the left end.
    auto *remove = new PanelActionButton(
        kDeleteList, [this] { confirmDeleteList(); }, std::nullopt, PanelActionButton::Variant::danger);
    remove->setObjectName(QStringLiteral("userListDelete"));
    // The selected list is read when the button is pressed, not when it is built, so one button
    // serves whichever list is selected by then.
    auto *edit = new PanelActionButton(
        kEditList, [this] { openCreateOrEditDialog(m_state->selectedList()); }, kEditIcon,
        PanelActionButton::Variant::secondary);
    edit->setObjectName(QStringLiteral("userListEdit"));
    auto *add = new PanelActionButton(
        kAddItem, [this] { openAddItemDialog(); }, kListsIcon);
    add->setObjectName(QStringLiteral("userListAddItem"));
    header->addWidget(remove);
    header->addWidget(edit);
    header->addWidget(add);
    details->addLayout(header);
    // The chips in this holder are thrown away and made again on each rebuild, whereas the title
    // above and the notice below are lasting labels that just get new text.
    m_detailsMeta = new QWidget;
    new QVBoxLayout(m_detailsMeta);
    m_detailsMeta->layout()->setContentsMargins(0, 0, 0, 0);
    details->addWidget(m_detailsMeta);
    m_noticeLine = textLabel(QString(), AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 500), muted());
    m_noticeLine->setObjectName(QStringLiteral("userListNotice"));
    details->addWidget(m_noticeLine);
    m_itemsBody = new QStackedWidget;
    // Must be added first: rebuildDetailsPane() selects the spinner by index 0, as no member
    // points to it.
    m_itemsBody->addWidget(centred(panelSpinner(30)));
    m_itemScroll = new WidthFittedScrollArea;
    seeThrough(m_itemScroll);
    m_itemScroll->setObjectName(QStringLiteral("userListItems"));
    // Each row has the same height whatever the column count, which lets detailsPaneHeights() work
    // out one row from kItemCellHeight without measuring a card.
    m_itemGrid = new CardGrid(&UserListsDesktopScreen::itemColumnsFor, 12, 12, [](int) { return kItemCellHeight; });
    m_itemScroll->setContent(scrollContent(m_itemGrid, QMargins(0, 0, 0, 12)));
    m_itemsBody->addWidget(m_itemScroll);
    m_itemsEmpty = new StateView(StateView::Look::compactCard, StateView::Kind::empty,
                                 {kNoItems, kAddItem, [this] { openAddItemDialog(); }});
    m_itemsBody->addWidget(m_itemsEmpty);
    details->addWidget(m_itemsBody, 1);
    m_detailsBody->addWidget(m_detailsNone);
    m_detailsBody->addWidget(m_detailsList);
    m_detailsPane = paneCard(m_detailsBody);
    m_detailsPane->setObjectName(QStringLiteral("userListDetailsPane"));

    // The panes sit on a page of their own, which scrolls when they are stacked.
    m_panes = new QWidget;
    // No layout manages the two panes. They are plain children of m_panes, and placePanes() sets
    // their geometry.
    m_detailsPane->setParent(m_panes);
    m_listPane->setParent(m_panes);
    m_paneScroll = new QScrollArea;
    m_paneScroll->setObjectName(QStringLiteral("userListPanes"));
    // placePanes() resizes m_panes itself. With this set to true the scroll area would size it
    // too, and the two would work against each other.
    m_paneScroll->setWidgetResizable(false);
    m_paneScroll->setFrameShape(QFrame::NoFrame);
    seeThrough(m_paneScroll);
    m_paneScroll->setWidget(m_panes);
    // QScrollArea::setWidget() turns on the widget's background fill, so this has to come after it
    // for the page to stay see-through.
    m_panes->setAutoFillBackground(false);
    // The four filters feed eventFilter(): a resize of the page's view, a layout request from the
    // panes, and the wheel over either inner list. Without the one on m_panes, a pane whose
    // contents grew would keep its old height, as no layout is there to answer the request.
    m_paneScroll->viewport()->installEventFilter(this);
    m_panes->installEventFilter(this);
    m_listScroll->viewport()->installEventFilter(this);
    m_itemScroll->viewport()->installEventFilter(this);
    // A scroll made outside placePanes() and revealNotice() counts as the user's own, and from
    // then on later placements no longer pull the details into view.
    connect(m_paneScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_placingPanes)
            m_revealDetails = false;
    });
    column->addWidget(m_paneScroll, 1);

    m_pages = new ScreenPages(panelSpinner(34), layoutPage, this);
    outer->addWidget(m_pages);
    connect(m_listScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { m_state->handleListScroll(); });
    // With too few cards to scroll, the value never changes, so the connection above would stay
    // silent. A changed range, from new cards or a resized pane, still lets the state check its
    // position.
    connect(m_listScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { m_state->handleListScroll(); });
    connect(m_state, &UserListsDesktopScreenState::changed, this, [this] { rebuild(); });
    connect(m_state, &UserListsDesktopScreenState::loginRequired, this,
            [this] { m_params.context.requireLogin(this); });
    // How an action went is brought into sight once it is laid out (stacked, the page may have
    // been scrolled down to the title removed, or the notice lies below the lists).
    connect(m_state, &UserListsDesktopScreenState::noticePosted, this,
            [this] { Paging::afterQueuedEvents(this, [this] { revealNotice(); }); });
    // The titles of the list on view load again (after a change): the pane keeps its height
    // meanwhile, so the page does not jump under the pointer while the spinner shows.
    connect(m_state, &UserListsDesktopScreenState::itemsLoadStarting, this, [this](const UserManagedList &list) {
        // The height is kept only when stacked and when the list being loaded is the one the grid
        // last showed. For another list the 0 lets placePanes() size the pane by its content
        // alone.
        m_keptDetailsHeight = !m_twoPanes && m_gridListId == list.listId ? m_detailsPane->height() : 0;
    });
    m_state->bootstrap();
}

// One column for each full 210 pixels, held between 2 and 5: a width of 700 gives 3, 300 would
// give 1 and is raised to 2, and 1300 would give 6 and is lowered to 5.
int UserListsDesktopScreen::itemColumnsFor(int width)
{
    return std::clamp(width / 210, 2, 5);
}

// The outcome is judged by the notice's wording: one that says something was deleted, or that
// PanelText recognises, gets the success colour and any other the error colour. Rewording a notice
// can therefore change its colour.
bool UserListsDesktopScreen::noticeReadsAsSuccess(const QString &notice)
{
    return notice.contains(QStringLiteral("حذف شد")) || PanelText::readsAsSuccess(notice);
}

// The screen's own copy is replaced first, so whatever the state sets off while taking its
// parameters already meets the new context. The buttons' callbacks read m_params when they run and
// need no rebuilding.
void UserListsDesktopScreen::setParams(UserListsDesktopScreenParams params)
{
    m_params = std::move(params);
    m_state->setParams({m_params.context.apiBase, m_params.context.api, m_params.context.session});
}

// These tests are the precondition of runDeleteList(), which dereferences the selected list
// without asking again.
void UserListsDesktopScreen::confirmDeleteList()
{
    if (!m_state->requireSession() || !m_state->selectedList())
        return;
    Detached::run(this, runDeleteList());
}

// Finishes with the dialog's answer once the host is done with it. The callers await it through a
// Guarded, whose result can be empty, so they test the result before reading its value.
QCoro::Task<QVariant> UserListsDesktopScreen::showDialog(QWidget *dialog, OverlayOptions options)
{
    OverlayHost *host = OverlayHost::of(this);
    co_return co_await host->open(dialog, std::move(options));
}

QCoro::Task<> UserListsDesktopScreen::runDeleteList()
{
    // A copy, because the selection can change while the dialog is open; the list deleted is the
    // one the user was asked about.
    const UserManagedList list = *m_state->selectedList();
    const Guarded guard(this);
    auto *dialog = new ConfirmDeleteListDialog(list);
    const auto answer = co_await guard(showDialog(dialog, panelDialogOptions(dialog, 540)));
    // The session is tested again because it may have ended while the dialog waited for an answer.
    if (!answer || !answer->toBool() || !m_state->hasValidSession())
        co_return;
    co_await guard(m_state->deleteList(list));
}

// Without a list the dialog creates one, with a list it edits that one. The list is taken by value
// and moved into the coroutine, so it does not depend on the state's selection staying as it was.
void UserListsDesktopScreen::openCreateOrEditDialog(std::optional<UserManagedList> list)
{
    if (!m_state->requireSession())
        return;
    Detached::run(this, runCreateOrEdit(std::move(list)));
}

QCoro::Task<> UserListsDesktopScreen::runCreateOrEdit(std::optional<UserManagedList> list)
{
    const Guarded guard(this);
    // A reference into the state, read only before the first co_await. setParams() can change what
    // it refers to while the dialog is open, so anything needed after the wait should be copied
    // first.
    const UserListsStateParams &in = m_state->params();
    // The session is dereferenced without a test, relying on requireSession() having passed in
    // openCreateOrEditDialog().
    auto *dialog = new EditUserListDialog(in.apiBase, in.api, *in.session, std::move(list));
    const auto answer = co_await guard(showDialog(dialog, panelRequestDialogOptions(dialog, 860)));
    if (answer && answer->toBool())
        co_await guard(m_state->reloadLists());
}

// runAddItem() dereferences both the session and the selected list, so it must be started only
// after these two tests.
void UserListsDesktopScreen::openAddItemDialog()
{
    if (!m_state->requireSession() || !m_state->selectedList())
        return;
    Detached::run(this, runAddItem());
}

QCoro::Task<> UserListsDesktopScreen::runAddItem()
{
    const Guarded guard(this);
    const UserListsStateParams &in = m_state->params();
    // The ids of the titles the state holds for this list go along, so the dialog can tell which
    // ones are in it already.
    auto *dialog =
        new AddListItemDialog(in.apiBase, in.api, *in.session, *m_state->selectedList(), m_state->itemPostIds());
    dialog->setMaximumHeight(780);
    const auto answer = co_await guard(showDialog(dialog, panelRequestDialogOptions(dialog, 960)));
    // The lists are fetched again, not just the titles, because the count on the list's card and
    // in the details chip is part of the list itself.
    if (answer && answer->toBool())
        co_await guard(m_state->reloadLists());
}

// Brings the whole screen in line with the state. For the layout view, the panes are filled before
// their page is shown and placed last, as their heights are measured from the new contents.
void UserListsDesktopScreen::rebuild()
{
    using View = UserListsDesktopScreenState::View;
    const View v = m_state->view();
    if (v == View::firstPageSpinner) {
        m_pages->showSpinner();
        return;
    }
    if (v == View::layout) {
        rebuildListPane();
        rebuildDetailsPane();
        m_pages->showContent();
        placePanes();
        return;
    }
    // The remaining views each get a newly made message page. The last branch dereferences
    // listsError() untested, so the state must hold an error whenever view() is none of the three
    // named here.
    if (v == View::signIn)
        m_pages->showState(
            new StateView(StateView::Look::card, StateView::Kind::refused,
                          {kSignInMessage, kSignInAction, [this] { m_params.context.requireLogin(this); }}));
    else
        m_pages->showState(new StateView(StateView::Look::card, StateView::Kind::failed,
                                         {*m_state->listsError(), kRetry, [this] { m_state->restartLists(); }}));
}

// Makes the cards again from the state's lists. The selected one is found by listId rather than by
// comparing whole lists, so a reloaded copy with another title or count still matches.
void UserListsDesktopScreen::rebuildListPane()
{
    const QList<UserManagedList> &lists = m_state->lists();
    const std::optional<UserManagedList> &selectedList = m_state->selectedList();
    m_listCount->setText(QString::number(lists.size()) + QStringLiteral(" لیست"));
    // The old cards go too, so none is left behind the empty message with a callback for a list
    // that no longer exists.
    if (lists.isEmpty()) {
        m_listBody->setCurrentWidget(m_listEmpty);
        clearLayout(m_listCards);
        return;
    }
    // The pane keeps its scroll position while its cards are made again.
    const int scrolled = m_listScroll->verticalScrollBar()->value();
    // Must come before the cards are cleared; once a focused card is deleted, the focus has
    // already moved on.
    dropFocusIn(m_listScroll);
    clearLayout(m_listCards);
    for (const UserManagedList &list : lists) {
        const bool selected = selectedList && selectedList->listId == list.listId;
        // The callback holds its own copy of the list, as the state's may be replaced while the
        // card is still there. The selection is made before revealDetails(), which places the
        // panes around the details.
        auto *card = new UserListSummaryCard(list, selected, [this, list] {
            m_state->selectList(list);
            revealDetails();
        });
        m_listCards->addWidget(card);
        // Shown now, so the layout counts it before the scroll position is put back.
        card->show();
    }
    // Takes up the spare height, so a few cards stay together at the top instead of spreading over
    // the pane.
    m_listCards->addStretch(1);
    // The content is sized before the position is put back, because a scroll bar clamps a value to
    // its current range. If there are fewer cards now, the position ends up at the new end.
    m_listScroll->fitContent();
    m_listScroll->verticalScrollBar()->setValue(scrolled);
    m_listMoreSpinner->setVisible(m_state->loadingMoreLists());
    m_listBody->setCurrentWidget(m_listPage);
}

// Fills the details pane for one of four cases: no list selected, titles loading, titles to show,
// or an empty list. The last three share the header, chips and notice, and differ only in the page
// of m_itemsBody.
void UserListsDesktopScreen::rebuildDetailsPane()
{
    const UserListsDesktopScreenState &state = *m_state;
    if (!state.selectedList()) {
        clearLayout(m_detailsNone->layout());
        // With no lists at all the message offers to create one; with lists but none selected it
        // just asks for a choice and has no button.
        m_detailsNone->layout()->addWidget(
            state.lists().isEmpty() ? new StateView(StateView::Look::compactCard, StateView::Kind::empty,
                                                    {kFirstList, kNewList, [this] { openCreateOrEditDialog(); }})
                                    : new StateView(StateView::Look::compactCard, StateView::Kind::empty, {kPickList}));
        m_detailsBody->setCurrentWidget(m_detailsNone);
        return;
    }
    const UserManagedList &list = *state.selectedList();
    m_detailsTitle->setText(list.title);
    clearLayout(m_detailsMeta->layout());
    auto *chips = new FlowRow(8);
    const QColor chipText = QColor::fromRgba(AppTheme::Colors::textMuted);
    chips->add(new TextPill(QStringLiteral("نوع: ") + typeLabel(list.type), chipText,
                            AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x0D)),
                            AppTheme::color(AppTheme::Colors::hairline)));
    chips->add(new TextPill(QStringLiteral("آیتم: ") + QString::number(list.itemCount), chipText,
                            AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x0D)),
                            AppTheme::color(AppTheme::Colors::hairline)));
    m_detailsMeta->layout()->addWidget(chips);

    const QString notice = state.notice().value_or(QString());
    // A notice that is missing or only spaces hides the line, so it takes no height in the pane
    // and revealNotice() has nothing to bring into view.
    m_noticeLine->setVisible(!notice.trimmed().isEmpty());
    m_noticeLine->setText(notice);
    setLabelColor(m_noticeLine,
                  QColor::fromRgba(noticeReadsAsSuccess(notice) ? AppTheme::Colors::statusSuccess
                                                                : AppTheme::Colors::statusError));

    // Loading is tested first, so the spinner shows even if the state still holds titles. The grid
    // and m_gridListId are left alone meanwhile, which is how the next load can tell whether it is
    // for the same list.
    if (state.loadingItems()) {
        m_itemsBody->setCurrentIndex(0);
    } else if (!state.items().isEmpty()) {
        QList<QWidget *> cards;
        for (const QueryMediaItem &item : state.items()) {
            // The title is captured by value, so the card's callbacks keep working when the
            // state's own items are replaced.
            auto open = [this, item] {
                m_params.context.showTitle(this, TitleRef::picked(item.postId, item.title, item.imageUrl));
            };
            cards.append(
                managedListItemCard(item, state.removingItem(), open, [this, item] { m_state->removeItem(item); }));
        }
        dropFocusIn(m_itemGrid);
        m_itemGrid->setCards(cards);
        m_itemScroll->fitContent();
        // Another list's titles start at their top; the same list's keep where the user was.
        if (m_gridListId != list.listId)
            m_itemScroll->verticalScrollBar()->setValue(0);
        // Set only when titles are really put in the grid, and after the comparison above; set any
        // earlier, another list would open at the previous one's scroll position.
        m_gridListId = list.listId;
        m_itemsBody->setCurrentWidget(m_itemScroll);
    } else {
        m_itemsBody->setCurrentWidget(m_itemsEmpty);
    }
    m_detailsBody->setCurrentWidget(m_detailsList);
}

void UserListsDesktopScreen::dropFocusIn(QWidget *holder)
{
    // A focused card (the remove button just pressed) deleted with its cards would hand the focus
    // on to the next widget, and the page would scroll to wherever that one is.
    QWidget *focused = QApplication::focusWidget();
    // Does nothing when no widget has the focus or when it lies outside the holder. isAncestorOf()
    // is false for the holder itself, so focus on the holder stays.
    if (focused && holder->isAncestorOf(focused))
        focused->clearFocus();
}

// --- the panes' page ---

void UserListsDesktopScreen::placePanes()
{
    if (!m_paneScroll)
        return;
    // The height kept for a reload lasts only as long as the load; the first placement after it
    // goes back to what the contents need.
    if (!m_state->loadingItems())
        m_keptDetailsHeight = 0;
    // The page's own moves below are not the user's scrolling.
    const QScopedValueRollback<bool> placing(m_placingPanes, true);
    const QSize view = m_paneScroll->viewport()->size();
    const int w = view.width();
    m_twoPanes = w >= kTwoPaneWidth;
    if (m_twoPanes) {
        // Side by side the panes fill the page's view, the details at the right and the lists
        // pane a fixed column at the left; each scrolls inside.
        m_panes->resize(view);
        m_listPane->setGeometry(0, 0, kListPaneWidth, view.height());
        m_detailsPane->setGeometry(kListPaneWidth + kPaneGap, 0, std::max(0, w - kListPaneWidth - kPaneGap),
                                   view.height());
        // The details are in view anyway, so a pending reveal is dropped and will not scroll the
        // page if the window is later narrowed.
        m_revealDetails = false;
        return;
    }
    // Stacked, each pane is as tall as its content, up to the page's view but never below what
    // shows one whole card: the lists pane scrolls for more lists, the details pane fills what the
    // lists leave or one view of its titles, and the page scrolls to bring either into view.
    const auto [listNatural, listFloor] = listPaneHeights(w);
    const auto [detailsNatural, detailsFloor] = detailsPaneHeights(w);
    // With a natural height of 900 and a floor of 200, a view of 700 gives 700, while a view of
    // 150 gives 200 and leaves the rest to the page's scrolling.
    const int list = std::min(listNatural, std::max(view.height(), listFloor));
    // Say the view is 800, the lists take 300 and the gap is 16. Titles needing 1000 get max(484,
    // 800) = 800, and the page becomes 1116 high and scrolls. Titles needing 350 get 484, which
    // fills the view exactly. A kept height larger than either wins.
    const int details =
        std::max({view.height() - list - kPaneGap, std::min(detailsNatural, std::max(view.height(), detailsFloor)),
                  m_keptDetailsHeight});
    m_listPane->setGeometry(0, 0, w, list);
    m_detailsPane->setGeometry(0, list + kPaneGap, w, details);
    // Done before the scrolling below, because the scroll bar's range follows the size of m_panes
    // and a position beyond the old range would be cut short.
    m_panes->resize(w, list + kPaneGap + details);
    if (m_revealDetails) {
        // Its top first when it is taller than the view: the list's title and actions.
        if (details > view.height())
            m_paneScroll->verticalScrollBar()->setValue(list + kPaneGap);
        else
            m_paneScroll->ensureWidgetVisible(m_detailsPane, 0, 0);
    }
}

// Returns the height that shows all the cards and the least height allowed, both with padding,
// heading and spacing. If those come to 68, all cards to 400, and the first card to 100 plus a
// bottom margin of 12, the pair is {468, 180}.
std::pair<int, int> UserListsDesktopScreen::listPaneHeights(int width) const
{
    using TicketSupportParts::naturalHeight;
    const QMargins pad = m_listPane->contentsMargins() + m_listPane->layout()->contentsMargins();
    const int inner = std::max(0, width - pad.left() - pad.right());
    const int chrome =
        pad.top() + pad.bottom() + m_listColumn->itemAt(0)->sizeHint().height() + m_listColumn->spacing();
    if (m_state->lists().isEmpty()) {
        // Equal values mean placePanes() gives the message its full height however low the view
        // is.
        const int empty = chrome + naturalHeight(m_listEmpty, inner);
        return {empty, empty};
    }
    const int cards = naturalHeight(m_listScroll, inner);
    int first = cards;
    if (m_listCards->count() > 0) {
        // A card whose height depends on its width is measured at the pane's inner width; its size
        // hint could belong to a different width and wrap differently.
        if (QWidget *card = m_listCards->itemAt(0)->widget())
            first = (card->hasHeightForWidth() ? card->heightForWidth(inner) : card->sizeHint().height())
                + m_listCards->contentsMargins().bottom();
    }
    return {chrome + cards, chrome + std::min(cards, first)};
}

// Returns the pane's full height and the least height allowed, as listPaneHeights() does for the
// lists.
std::pair<int, int> UserListsDesktopScreen::detailsPaneHeights(int width) const
{
    using TicketSupportParts::naturalHeight;
    const int natural = naturalHeight(m_detailsPane, width);
    // Only a grid of titles can scroll inside the pane. For the spinner or a message the floor
    // equals the natural height, so they are not cut.
    if (m_detailsBody->currentWidget() != m_detailsList || m_itemsBody->currentWidget() != m_itemScroll)
        return {natural, natural};
    // At least one row of titles.
    const QMargins pad = m_detailsPane->contentsMargins() + m_detailsPane->layout()->contentsMargins();
    const int grid = naturalHeight(m_itemScroll, std::max(0, width - pad.left() - pad.right()));
    // Takes the whole grid out of the natural height and puts one row back. With 1500 in all, a
    // grid of 1300 and a row of 300 with its margin, the floor is 200 + 300 = 500. The min() keeps
    // a shorter grid from raising the floor above the natural height.
    return {natural, natural - grid + std::min(grid, kItemCellHeight + kGridBottomMargin)};
}

void UserListsDesktopScreen::revealNotice()
{
    // Side by side the page has nothing to scroll. isVisibleTo() also rules out a notice that is
    // hidden or lies on a details page that is not current.
    if (m_twoPanes || !m_noticeLine->isVisibleTo(m_panes))
        return;
    // Marks the move as the page's own, so the scroll handler does not take it for the user's and
    // drop a pending reveal.
    const QScopedValueRollback<bool> placing(m_placingPanes, true);
    m_paneScroll->ensureWidgetVisible(m_noticeLine, 0, kPaneGap);
}

void UserListsDesktopScreen::revealDetails()
{
    // Stacked, the titles of a list the user picks lie below the lists: the page brings them into
    // view, and keeps them there while they load, until the user scrolls the page.
    m_revealDetails = !m_twoPanes;
    // The scrolling happens at the end of placePanes(), which is why the flag is set before this
    // call.
    placePanes();
}

bool UserListsDesktopScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Stacked, a wheel over a pane's list at its end scrolls the page.
    if (event->type() == QEvent::Wheel && !m_twoPanes && m_paneScroll
        && (watched == m_listScroll->viewport() || watched == m_itemScroll->viewport())) {
        const QScrollArea *pane = watched == m_listScroll->viewport() ? m_listScroll : m_itemScroll;
        // Returning true ends the event here, so the inner list does not act on a wheel that has
        // been passed to the page.
        if (TicketSupportParts::passWheelToPage(static_cast<QWheelEvent *>(event), pane, m_paneScroll))
            return true;
    }
    // A new view size, or panes whose contents ask for another size, place the panes again.
    if ((m_paneScroll && watched == m_paneScroll->viewport() && event->type() == QEvent::Resize)
        || (watched == m_panes && event->type() == QEvent::LayoutRequest))
        placePanes();
    // Resizes and layout requests go on to their widgets after the placement, and so does a wheel
    // the page did not take, which then scrolls the pane's own list.
    return QWidget::eventFilter(watched, event);
}
