/*
 * Builds the downloads page once as a fixed frame (hero, filter chips and a stack of four pages)
 * and then redraws it from a state object. A change signal from the state runs rebuild(), which
 * refreshes the hero, the chips and the cards and then picks the page. Clicks travel the other
 * way: chips, buttons and cards call the state, which asks its questions through the two dialogs
 * the constructor hands it. Cards are kept by task id, while a separate list of ids holds the
 * wanted order; rebuildList() brings the cards in line with it, over several turns of the event
 * loop if many are new, and placeCards() carries the result into the layout.
 */
#include "features/downloads/views/downloads_desktop_screen.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/downloads/desktop_download_manager.h"
#include "core/downloads/download_progress_texts.h"
#include "ui/browse_controls.h"
#include "ui/browse_painted.h"
#include "features/downloads/views/download_rows_layout.h"
#include "features/downloads/views/download_task_card.h"
#include "features/downloads/download_task_controls.h"
#include "ui/message_bar.h"
#include "ui/overlay_host.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/rtl.h"
#include "ui/state_view.h"
#include "ui/svg_icon.h"
#include "ui/width_fitted_scroll_area.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using BrowseParts::LabelButton;

namespace {

constexpr std::chrono::milliseconds kSnackDuration{2000};
// New cards made in one turn of the event loop (each costs about a millisecond): a short list
// comes whole, a long one that comes at once (a season handed over) over several turns, each well
// inside a frame.
constexpr int kShortList = 8;
constexpr int kCardsPerTurn = 4;

using Filter = DownloadsDesktopScreenState::Filter;
// The order here is the order of the chips on screen. rebuild() pairs chip i with entry i, so the
// chips have to be created by walking this same array.
constexpr Filter kFilters[] = {Filter::all, Filter::downloading, Filter::done, Filter::stopped};

// The label comes back without a parent; the layout it is added to gives it one. The colour goes
// into the palette instead of a style sheet, so the font set just before is not subject to style
// sheet rules.
QLabel *textLabel(const QString &text, const QFont &font, QRgb color)
{
    QLabel *label = makePlainLabel(text);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, BrowseParts::color(color));
    label->setPalette(pal);
    return label;
}

// A rounded panel drawn in one fill with a hairline border.
class Panel final : public QWidget
{
public:
    Panel(QRgb fill, int radius, QWidget *parent = nullptr) : QWidget(parent), m_fill(fill), m_radius(radius) { }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        // The half-pixel inset puts the centre of the one-pixel pen inside the edge pixels. A
        // panel 100 wide gets a box from 0.5 to 99.5, so the border covers exactly the outermost
        // pixel on both sides and is neither clipped nor smeared over two.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A line that changed over the panel (the summary) repaints only the fill under it.
        if (BrowseParts::fillInsideOnly(p, event->region(), box, m_radius, BrowseParts::color(m_fill)))
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(BrowseParts::color(AppTheme::Colors::hairline), 1));
        p.setBrush(BrowseParts::color(m_fill));
        p.drawRoundedRect(box, m_radius, m_radius);
    }

private:
    QRgb m_fill;
    int m_radius;
};

// The circular badge of the empty state, with the download icon.
class EmptyBadge final : public QWidget
{
public:
    explicit EmptyBadge(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(76, 76); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(BrowseParts::withOpacity(AppTheme::Colors::primary, 0.35), 1));
        p.setBrush(BrowseParts::withOpacity(AppTheme::Colors::primary, 0.12));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // The 32-pixel icon is centred in the 76-pixel badge: (76 - 32) / 2 = 22. The badge size,
        // this offset and the icon size have to change together.
        SvgIcon::paint(p, QRectF(22, 22, 32, 32), QStringLiteral("assets/icons/ic_bottom_download.svg"),
                       BrowseParts::color(AppTheme::Colors::primary));
    }
};

// The typed-path dialog's card.
class DirectoryInputDialog final : public QWidget
{
public:
    explicit DirectoryInputDialog(const QString &current, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("downloadDirectoryDialog"));
        setLayoutDirection(Qt::RightToLeft);
        setFixedWidth(480);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 22, 24, 20);
        layout->setSpacing(16);
        QLabel *title = textLabel(QStringLiteral("مسیر دانلود"),
                                  AppTheme::font(AppTheme::TextRole::titleMedium, 18, 700), AppTheme::Colors::text);
        title->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
        layout->addWidget(title);
        m_field = new QLineEdit(current);
        m_field->setObjectName(QStringLiteral("downloadDirectoryField"));
        m_field->setPlaceholderText(QStringLiteral("مسیر پوشه را وارد کنید"));
        m_field->setAlignment(Rtl::alignRight);
        m_field->setMinimumHeight(44);
        m_field->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid "
                           "%3; border-radius: 10px; padding: 0 12px; }"
                           "QLineEdit:focus { border-color: %4; }")
                .arg(AppTheme::cssColor(AppTheme::Colors::panelFill), AppTheme::cssColor(AppTheme::Colors::text),
                     AppTheme::cssColor(AppTheme::Colors::outline), AppTheme::cssColor(AppTheme::Colors::primary)));
        // Return in the field takes the same path as the save button, so both give the trimmed
        // text.
        connect(m_field, &QLineEdit::returnPressed, this, [this] { answer(true); });
        layout->addWidget(m_field);
        auto *buttons = new QHBoxLayout();
        buttons->setSpacing(10);
        // The dialog lays out from right to left, so a stretch added first takes the right side
        // and pushes the buttons to the left edge, with save outermost.
        buttons->addStretch(1);
        auto *cancel = new LabelButton(QStringLiteral("انصراف"), LabelButton::secondary(), [this] { answer(false); });
        cancel->setObjectName(QStringLiteral("downloadDirectoryCancel"));
        auto *save = new LabelButton(QStringLiteral("ذخیره"), LabelButton::primary(), [this] { answer(true); });
        save->setObjectName(QStringLiteral("downloadDirectorySave"));
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        layout->addLayout(buttons);
        // The dialog is built without a parent and is put on the overlay afterwards, so the focus
        // is asked for in the next turn of the event loop. The field is the timer's context
        // object: if it is destroyed before that turn, the call is dropped and the captured
        // pointer is not used.
        QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::Colors::divider), 1));
        p.setBrush(BrowseParts::color(AppTheme::Colors::panelSurface));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    // Saving and cancelling are told apart by whether the variant is valid, not by its text.
    // Saving an emptied field therefore answers a valid, empty string, which
    // showDirectoryInputDialog() passes on as a value, while cancelling becomes no value.
    void answer(bool save) { OverlayHost::closeOverlay(this, save ? QVariant(m_field->text().trimmed()) : QVariant()); }
    QLineEdit *m_field;
};

// The question before a finished download's file is deleted, in the look of the other deletion
// questions: "حذف " and the title, the warning, and the delete and cancel buttons. Answers true
// only from its delete button.
class DeleteFileDialog final : public QWidget
{
public:
    explicit DeleteFileDialog(const DesktopDownloadTask &task, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("downloadDeleteDialog"));
        setLayoutDirection(Qt::RightToLeft);
        setFixedWidth(540);
        auto *body = new QWidget();
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        // A title of blanks counts as none: "  " trims to an empty string, and the file name
        // stands in its place, so that the question still names what is to be deleted.
        const QString title = task.title.trimmed().isEmpty() ? task.fileName.trimmed() : task.title.trimmed();
        QLabel *heading =
            makeTextBlock(QStringLiteral("حذف ") + title, AppTheme::font(AppTheme::TextRole::titleMedium, 18, 700),
                          AppTheme::color(AppTheme::Colors::text));
        heading->setObjectName(QStringLiteral("downloadDeleteTitle"));
        heading->setAlignment(Rtl::alignRight | Qt::AlignTop);
        column->addWidget(heading);
        QLabel *warning = makeTextBlock(
            QStringLiteral("فایل دانلود از روی دیسک پاک می\u200Cشود. این عمل قابل بازگشت نیست."),
            AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 400), AppTheme::color(AppTheme::Colors::panelText));
        warning->setObjectName(QStringLiteral("downloadDeleteWarning"));
        warning->setAlignment(Rtl::alignRight | Qt::AlignTop);
        column->addWidget(warning);
        auto *buttons = new QHBoxLayout();
        buttons->setSpacing(10);
        auto *confirm = new PanelActionButton(
            QStringLiteral("حذف فایل"), [this] { OverlayHost::closeOverlay(this, true); }, std::nullopt,
            PanelActionButton::Variant::danger);
        confirm->setObjectName(QStringLiteral("downloadDeleteConfirm"));
        auto *cancel = new PanelActionButton(
            QStringLiteral("انصراف"), [this] { OverlayHost::closeOverlay(this, false); }, std::nullopt,
            PanelActionButton::Variant::secondary);
        cancel->setObjectName(QStringLiteral("downloadDeleteCancel"));
        // From the right: delete, then cancel.
        buttons->addWidget(confirm);
        buttons->addWidget(cancel);
        buttons->addStretch(1);
        column->addLayout(buttons);
        PanelCardLook look;
        look.dashed = true;
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new PanelSurfaceCard(body, look));
    }
};

} // namespace

// The task is taken by value, so the coroutine holds its own copy whatever becomes of the caller's
// while the question is open. Without a context or an overlay host nothing can be asked, and the
// answer is false: a file is not deleted without a confirmation.
QCoro::Task<bool> confirmDeleteFile(QWidget *context, DesktopDownloadTask task)
{
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return false;
    OverlayOptions options = OverlayOptions::dialog();
    options.barrierColor = AppTheme::color(AppTheme::Colors::dialogBarrier);
    // A dialog closed by other means than its buttons answers no. An answer without a value would
    // end the same way, since toBool() of an invalid variant is false.
    options.dismissResult = false;
    const QVariant answer = co_await host->open(new DeleteFileDialog(task), options);
    co_return answer.toBool();
}

// When no message bar is found for the context the text is dropped, not kept for later, so nothing
// the user must act on should depend on it.
void showSnack(QWidget *context, const QString &text)
{
    if (!context)
        return;
    if (MessageBar *bar = MessageBar::of(context))
        bar->showMessage(text, kSnackDuration);
}

// A window without an overlay host gives the same result as cancelling, so the caller cannot tell
// the two apart and simply keeps the folder it had.
QCoro::Task<std::optional<QString>> showDirectoryInputDialog(QWidget *context, QString currentFolder)
{
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return std::nullopt;
    auto *dialog = new DirectoryInputDialog(currentFolder);
    const QVariant answer = co_await host->open(dialog, OverlayOptions::dialog());
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

// --- the screen ---

DownloadsDesktopScreen::DownloadsDesktopScreen(QWidget *parent)
    : DownloadsDesktopScreen(new ManagerDownloadControls(DesktopDownloadManager::instance()), parent)
{
    // The controls over the process's manager belong to this screen.
    m_controls->setParent(this);
}

// The order of the steps matters. build() makes the widgets that rebuild() writes into, and the
// signals and both dialogs are connected before start(), so that nothing the state reports or asks
// from then on is lost. The other constructor delegates here and takes ownership of its controls
// afterwards, because the screen cannot be a parent before its base is constructed.
DownloadsDesktopScreen::DownloadsDesktopScreen(DownloadTaskControls *controls, QWidget *parent)
    : QWidget(parent), m_controls(controls), m_state(new DownloadsDesktopScreenState(controls, this))
{
    setObjectName(QStringLiteral("downloads-screen"));
    build();
    connect(m_state, &DownloadsDesktopScreenState::changed, this, [this] { rebuild(); });
    connect(m_state, &DownloadsDesktopScreenState::noticeRequested, this,
            [this](const QString &text) { showSnack(this, text); });
    // The state gets its dialogs as functions, so it can ask without knowing a widget; the screen
    // passed along is what leads to the right window's overlay host.
    m_state->setFolderDialog([this](QString current) { return showDirectoryInputDialog(this, std::move(current)); });
    m_state->setDeleteConfirmation(
        [this](DesktopDownloadTask task) { return confirmDeleteFile(this, std::move(task)); });
    // Draws the state as it stands before it is started, so the page has content and a current
    // page even if the first change comes late.
    rebuild();
    m_state->start();
}

DownloadsDesktopScreen::~DownloadsDesktopScreen() = default;

void DownloadsDesktopScreen::build()
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 0);
    // The two empty stretches centre the column once it has reached its maximum width. In a screen
    // 1400 wide the margins leave 1352; the column takes 1020 and the remaining 332 is split into
    // 166 on each side. Below the maximum the column takes all the width, since it alone has a
    // stretch factor.
    outer->addStretch(0);
    auto *column = new QWidget();
    column->setMaximumWidth(kMaxWidth);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // Hero: the title and the summary, then the folder box.
    auto *hero = new Panel(AppTheme::Colors::panelSurface, 20);
    hero->setObjectName(QStringLiteral("downloadsHero"));
    auto *heroLayout = new QVBoxLayout(hero);
    heroLayout->setContentsMargins(22, 18, 22, 18);
    heroLayout->setSpacing(14);
    auto *topLine = new QHBoxLayout();
    topLine->setSpacing(16);
    QLabel *title = textLabel(QStringLiteral("دانلودها"), AppTheme::font(AppTheme::TextRole::headlineMedium, 26, 700),
                              AppTheme::Colors::text);
    topLine->addWidget(title);
    m_summary = new BrowseParts::OneLineText(AppTheme::font(AppTheme::TextRole::bodyLarge, 15, 500),
                                             BrowseParts::color(AppTheme::Colors::textMuted));
    m_summary->setObjectName(QStringLiteral("downloadsSummary"));
    // AlignAbsolute keeps the summary at the physical left, opposite the title. Without it Qt
    // mirrors AlignLeft to the right in a right-to-left layout.
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    topLine->addWidget(m_summary, 1, Qt::AlignVCenter);
    heroLayout->addLayout(topLine);

    auto *folderBox = new Panel(AppTheme::Colors::panelFill, 14);
    auto *folderLayout = new QHBoxLayout(folderBox);
    folderLayout->setContentsMargins(16, 12, 16, 12);
    folderLayout->setSpacing(10);
    auto *folderTexts = new QVBoxLayout();
    folderTexts->setSpacing(4);
    QLabel *folderHeading =
        textLabel(QStringLiteral("مسیر ذخیره دانلودهای داخلی"),
                  AppTheme::font(AppTheme::TextRole::labelMedium, 13, 600), AppTheme::Colors::panelText);
    folderHeading->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    folderTexts->addWidget(folderHeading);
    m_folder = new BrowseParts::OneLineText(AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 500),
                                            BrowseParts::color(AppTheme::Colors::text));
    m_folder->setObjectName(QStringLiteral("downloadsFolder"));
    // A path reads from left to right whatever the direction of the page; in a right-to-left
    // paragraph its separators and drive letter could be drawn out of order. The line below still
    // sets it against the right edge, under its heading, and AlignAbsolute keeps that edge from
    // being mirrored.
    m_folder->setTextDirection(Qt::LeftToRight);
    m_folder->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    folderTexts->addWidget(m_folder);
    folderLayout->addLayout(folderTexts, 1);
    // A click handler cannot co_await, so the state's coroutine is handed to Detached::run() with
    // the screen as its context. The other buttons and the card actions that start a coroutine do
    // the same.
    auto *change = new LabelButton(QStringLiteral("تغییر مسیر"), LabelButton::primary(),
                                   [this] { Detached::run(this, m_state->changeDirectory()); });
    change->setObjectName(QStringLiteral("downloadsChangeFolder"));
    auto *open = new LabelButton(QStringLiteral("باز کردن پوشه"), LabelButton::secondary(),
                                 [this] { Detached::run(this, m_state->openDirectory()); });
    open->setObjectName(QStringLiteral("downloadsOpenFolder"));
    folderLayout->addWidget(change, 0, Qt::AlignVCenter);
    folderLayout->addWidget(open, 0, Qt::AlignVCenter);
    heroLayout->addWidget(folderBox);
    layout->addWidget(hero);

    // Filter chips.
    auto *chips = new QHBoxLayout();
    chips->setSpacing(10);
    // The chips all start in the plain look. The first rebuild() marks the selected one, because
    // m_chipsFilter is still empty then and differs from any filter.
    for (Filter f : kFilters) {
        auto *chip = new LabelButton(DownloadsDesktopScreenState::chipLabel(f), LabelButton::chipPlain(),
                                     [this, f] { m_state->setFilter(f); });
        chip->setObjectName(QStringLiteral("downloadsFilter%1").arg(int(f)));
        m_chips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    // Body.
    m_body = new QStackedWidget();
    StateView::Content loading;
    loading.spinnerSize = 28;
    m_spinnerPage = new StateView(StateView::Look::page, StateView::Kind::loading, loading);
    m_failurePage = new StateView(
        StateView::Look::page, StateView::Kind::failed,
        {QStringLiteral("فهرست دانلودها بارگذاری نشد."), QStringLiteral("تلاش دوباره"), [this] { m_state->retry(); }});
    m_failurePage->setObjectName(QStringLiteral("downloadsFailure"));
    m_listPage = new WidthFittedScrollArea();
    m_listPage->setObjectName(QStringLiteral("downloadsList"));
    m_listPage->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_listPage->viewport()->setAutoFillBackground(false);
    m_list = new QWidget();
    m_list->setAutoFillBackground(false);
    // The rows stand from the top: a column that grows (cards coming below) draws only what it
    // uncovers, not again every card in view.
    m_list->setAttribute(Qt::WA_StaticContents);
    m_listLayout = new DownloadRowsLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 16);
    m_listLayout->setSpacing(2);
    m_listPage->setContent(m_list);
    // Being single-shot with no interval, the timer fires once in a later turn of the event loop.
    // Starting it while it is already waiting restarts it, so several rebuilds in one turn leave a
    // single call to come.
    m_buildTimer = new QTimer(this);
    m_buildTimer->setSingleShot(true);
    m_buildTimer->setInterval(0);
    connect(m_buildTimer, &QTimer::timeout, this, [this] { rebuildList(); });
    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(0);
    connect(m_hoverTimer, &QTimer::timeout, this, [this] { syncHovers(); });
    // The cards move under a still pointer as the list scrolls: the one under it is hovered.
    connect(m_listPage->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncHovers(); });

    m_emptyPage = new QWidget();
    m_emptyPage->setObjectName(QStringLiteral("downloadsEmpty"));
    auto *emptyLayout = new QVBoxLayout(m_emptyPage);
    emptyLayout->setSpacing(12);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(new EmptyBadge(), 0, Qt::AlignHCenter);
    m_emptyHeading =
        textLabel(QString(), AppTheme::font(AppTheme::TextRole::titleMedium, 18, 700), AppTheme::Colors::text);
    m_emptyHeading->setObjectName(QStringLiteral("downloadsEmptyHeading"));
    m_emptyHeading->setAlignment(Qt::AlignCenter);
    m_emptyText =
        textLabel(QString(), AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 400), AppTheme::Colors::textMuted);
    m_emptyText->setObjectName(QStringLiteral("downloadsEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyLayout->addWidget(m_emptyHeading);
    emptyLayout->addWidget(m_emptyText);
    // With one part of stretch above and two below, the text stands above the middle: 300 spare
    // pixels become 100 over the badge and 200 under the text.
    emptyLayout->addStretch(2);

    m_body->addWidget(m_spinnerPage);
    m_body->addWidget(m_failurePage);
    m_body->addWidget(m_listPage);
    m_body->addWidget(m_emptyPage);
    layout->addWidget(m_body, 1);
}

// Runs on each change the state reports, so the parts that did not change are left alone: the
// chips are restyled only for a new filter, and rebuildList() touches the layout only when cards
// came, went or changed order.
void DownloadsDesktopScreen::rebuild()
{
    rebuildHero();
    const Filter filter = m_state->filter();
    if (m_chipsFilter != filter) {
        m_chipsFilter = filter;
        for (int i = 0; i < m_chips.size(); ++i)
            m_chips[i]->setLook(kFilters[i] == filter ? LabelButton::chipSelected() : LabelButton::chipPlain());
    }
    // Has to come before the page is chosen, since it fills m_order, which the test for an empty
    // list reads. It also runs while loading, so the cards already made are there when the list
    // page appears.
    rebuildList();
    // Tested before the empty list: a list still loading may have no tasks either, and would
    // otherwise be announced as empty.
    if (m_state->loading()) {
        m_body->setCurrentWidget(m_state->initFailed() ? m_failurePage : m_spinnerPage);
        return;
    }
    // The ids are tested, not the cards. A task whose card is still waiting for its turn counts,
    // so a long list does not show the empty page first.
    if (m_order.isEmpty()) {
        m_emptyHeading->setText(DownloadsDesktopScreenState::emptyHeading(filter));
        m_emptyText->setText(DownloadsDesktopScreenState::emptyText(filter));
        m_body->setCurrentWidget(m_emptyPage);
        return;
    }
    m_body->setCurrentWidget(m_listPage);
}

void DownloadsDesktopScreen::rebuildHero()
{
    // The hero follows the manager's current snapshot, also while loading.
    const DesktopDownloadSnapshot &current = m_state->currentSnapshot();
    m_summary->setText(desktopDownloadSummaryText(current));
    m_folder->setText(Rtl::pathForDisplay(current.config.downloadDirectory));
    m_folder->setToolTip(Rtl::plainToolTip(Rtl::pathForDisplay(current.config.downloadDirectory)));
}

// Brings the cards in line with the tasks to show: it counts the tasks without a card, updates or
// makes cards in list order, then drops the cards whose task is no longer shown. The build timer
// calls it again until no card is pending, and each call starts from the state's current tasks, so
// a list that changed in between is picked up.
void DownloadsDesktopScreen::rebuildList()
{
    const QList<DesktopDownloadTask> shown = m_state->shownTasks();
    QStringList order;
    order.reserve(shown.size());
    QSet<QString> ids;
    ids.reserve(shown.size());
    qsizetype missing = 0;
    for (const auto &task : shown)
        missing += m_cards.contains(task.taskId) ? 0 : 1;
    // The number still missing is counted afresh in each call. With 20 new tasks the turns make 4,
    // 4 and 4 cards, and then the 8 left count as a short list and come together; 9 new tasks come
    // as 4 and 5.
    const qsizetype perTurn = missing <= kShortList ? missing : kCardsPerTurn;
    int made = 0;
    bool pending = false;
    for (const auto &task : shown) {
        order.append(task.taskId);
        ids.insert(task.taskId);
        // A card that is there follows its task (one whose task did not change stays as it is).
        if (DownloadTaskCard *card = m_cards.value(task.taskId))
            card->setTask(task);
        else if (made < perTurn) {
            m_cards.insert(task.taskId, makeCard(task));
            ++made;
        } else {
            pending = true;
        }
    }
    // Tells whether the layout needs any work. A change that only updates tasks, such as progress,
    // leaves it false, and the cards are not placed again.
    bool placed = made > 0;
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!ids.contains(it.key())) {
            // Out of the list at once; deleted once the event that may come from it is over.
            m_listLayout->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
            // The entry goes at once though the card is deleted later, so placeCards() and
            // syncHovers() no longer meet it, and a task that returns gets a new card. erase()
            // gives the next iterator; advancing the erased one would be invalid.
            it = m_cards.erase(it);
            placed = true;
        } else {
            ++it;
        }
    }
    if (order != m_order) {
        m_order = order;
        placed = true;
    }
    if (placed)
        placeCards();
    // A rebuild caused by the state may itself make the last missing cards. The waiting call then
    // has nothing left to do and is cancelled.
    if (pending)
        m_buildTimer->start();
    else
        m_buildTimer->stop();
}

void DownloadsDesktopScreen::placeCards()
{
    // The cards made so far in the list's order: only a card out of its place moves.
    // The list is laid out once for all of them, not once for each card placed or shown.
    m_listLayout->setEnabled(false);
    // Counts the cards placed, not the tasks, so a pending card leaves no gap. With A, B and C in
    // the list and B pending, A is at 0 and C at 1. When B is made it is inserted at 1, C moves to
    // 2 by itself and is found in its place.
    int at = 0;
    bool moved = false;
    for (const QString &id : std::as_const(m_order)) {
        DownloadTaskCard *card = m_cards.value(id);
        if (!card)
            continue;
        QLayoutItem *item = m_listLayout->itemAt(at);
        // No item means the end of the layout, where the card is appended. A card already in the
        // layout is taken out before it is inserted, or it would be held twice. It can only stand
        // after this position, since the places before it are settled, so taking it out does not
        // shift the count.
        if (!item || item->widget() != card) {
            m_listLayout->removeWidget(card);
            m_listLayout->insertWidget(at, card);
            moved = true;
        }
        // A widget made under a parent that is already visible stays hidden until it is shown. The
        // attribute is set once show() or hide() has been called on it, so a new card is shown
        // here and one hidden on purpose stays hidden.
        if (card->isHidden() && !card->testAttribute(Qt::WA_WState_ExplicitShowHide))
            card->show();
        ++at;
    }
    // The layout has to be enabled again before the content is fitted, because a disabled layout
    // does not act on its widgets.
    m_listLayout->setEnabled(true);
    if (moved)
        m_listPage->fitContent();
}

void DownloadsDesktopScreen::syncHovers()
{
    // The system is asked once where the pointer is, whatever the number of cards.
    const QWidget *under = isVisible() ? QApplication::widgetAt(QCursor::pos()) : nullptr;
    // The widget under the pointer may be a child of a card or something lying over the list, so
    // it is handed to the cards and each judges for itself. All of them are told, so that the card
    // the pointer left hears of it too.
    for (DownloadTaskCard *card : std::as_const(m_cards))
        card->syncHover(under);
}

DownloadTaskCard *DownloadsDesktopScreen::makeCard(const DesktopDownloadTask &task)
{
    // The actions hold a copy of the id, not the task: the reference points into a list that is
    // gone when rebuildList() returns, and the card outlives it. By id, a click also acts on the
    // task as the state knows it then, not as it was when the card was made.
    const QString id = task.taskId;
    DownloadTaskCard::Actions actions;
    actions.onToggle = [this, id] { Detached::run(this, m_state->togglePauseResume(id)); };
    actions.onDelete = [this, id] { Detached::run(this, m_state->deleteTask(id)); };
    actions.onRestart = [this, id] { Detached::run(this, m_state->restartTask(id)); };
    actions.onOpenFile = [this, id] { Detached::run(this, m_state->openFile(id)); };
    actions.onReveal = [this, id] { Detached::run(this, m_state->revealTask(id)); };
    auto *card = new DownloadTaskCard(task, std::move(actions), m_list);
    // The signal starts the timer instead of calling syncHovers(): ten cards moved by one layout
    // pass restart the same timer and cause one look at the pointer. qOverload<>() picks the
    // start() without arguments.
    connect(card, &DownloadTaskCard::moved, m_hoverTimer, qOverload<>(&QTimer::start));
    return card;
}
