/*
 * Builds the live search dialog, keeps its widgets in step with the search state and opens it in
 * an overlay. Typed text goes from the input field to the LiveSearchDialogState, whose changed
 * signal makes rebuild() redraw the result area and the buttons. Picking a row or the archive
 * action copies what it needs, closes the dialog and then calls the opener's callback. The state's
 * closed flag is shared by these paths, which return early once it is set. Two of the three show
 * functions build a query and forward to the third, which opens the overlay and waits for its end.
 */
#include "features/home/views/live_search_dialog.h"
#include "ui/spinner.h"

#include "core/async/guarded.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "ui/live_search_dialog_parts.h"
#include "core/services/desktop_api_service.h"
#include "ui/overlay_host.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

using namespace LiveSearchParts;

namespace {

const QString kTitle = QStringLiteral("جستجوی زنده");
const QString kCloseTip = QStringLiteral("بستن");
const QString kInputHint = QStringLiteral("نام فیلم، سریال، بازیگر...");
const QString kClearTip = QStringLiteral("پاک کردن");
// The 2 in this text is written by hand; canSearch() of the state decides when the hint gives way,
// so the two must be changed together.
const QString kTooShort = QStringLiteral("حداقل ۲ کاراکتر وارد کنید.");
const QString kNoResults = QStringLiteral("نتیجه\u200Cای پیدا نشد.");
const QString kAllResults = QStringLiteral("نمایش همه نتایج در آرشیو");
const QString kUntitled = QStringLiteral("بدون عنوان");

constexpr QRgb kPanel = AppTheme::Colors::raisedPanel;
constexpr QRgb kMuted = AppTheme::Colors::mutedText;
constexpr QRgb kErrorText = AppTheme::Colors::searchErrorText;

// The archive button: filled in the primary colour with the explore glyph at its start.
class ArchiveButton final : public QPushButton
{
public:
    ArchiveButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 600));
        setMinimumHeight(46);
        setFlat(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = AppTheme::color(AppTheme::Colors::primary);
        // The pressed look is tested first, because a button held down with the mouse is normally
        // under the pointer as well.
        if (isDown())
            fill = fill.darker(115);
        else if (underMouse())
            fill = fill.lighter(108);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        const QColor ink = AppTheme::color(AppTheme::Colors::onPrimary);
        const QFontMetrics fm(font());
        const int glyph = 20;
        const int gap = 8;
        // Glyph, gap and label are centred as one block. With a width of 300 and a label 100 wide,
        // total is 128 and right is 214: the glyph covers 194 to 214, and the label 86 to 186,
        // which leaves the gap of 8 between them.
        const int total = glyph + gap + fm.horizontalAdvance(text());
        // Right to left: the glyph at the right, the label after it.
        const int right = (width() + total) / 2;
        paintGlyph(p, QRectF(right - glyph, (height() - glyph) / 2.0, glyph, glyph), Glyph::explore, ink);
        p.setPen(ink);
        p.setFont(font());
        p.drawText(QRect(right - total, 0, total - glyph - gap, height()), Qt::AlignCenter, text());
    }
};

// Makes the pages of the result area that consist of one message. Plain text format shows an error
// message literally even if it holds markup, and name() writes the colour as #rrggbb, so an alpha
// in color is not carried over.
QLabel *centredText(const QString &text, const QString &name, QRgb color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 400));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgba(color).name()));
    return label;
}

} // namespace

// The state is a child of the dialog and goes with it. The signals are connected near the end, and
// the closing rebuild() needs the widgets made before it, so new widgets that rebuild() touches
// must be created above that call.
LiveSearchDialog::LiveSearchDialog(QString apiBase, LiveSearchQuery query, OpenTitle onOpenTitle,
                                   LiveSearchOpenArchive onOpenArchiveSearch, QWidget *parent)
    : QWidget(parent), m_state(new LiveSearchDialogState(std::move(apiBase), std::move(query), this)),
      m_onOpenTitle(std::move(onOpenTitle)), m_onOpenArchiveSearch(std::move(onOpenArchiveSearch))
{
    setObjectName(QStringLiteral("liveSearchDialog"));
    // Right to left order puts the first item of each row at the right, so the title and the
    // search glyph are added before the buttons that stand at the left.
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_StyledBackground, false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(14);

    // Header: the title taking the free width, the close button at the left end.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new QLabel(kTitle, this);
    title->setObjectName(QStringLiteral("liveSearchTitle"));
    title->setTextFormat(Qt::PlainText);
    // AlignAbsolute is needed in a right to left widget: without it Qt mirrors AlignRight and the
    // title would move to the left.
    title->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    title->setFont(AppTheme::font(AppTheme::TextRole::titleMedium, 19, 600));
    title->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(AppTheme::cssColor(AppTheme::Colors::text)));
    header->addWidget(title, 1);
    auto *close = new GlyphButton(
        Glyph::close, true, kCloseTip, [this] { closeDialog(); }, this);
    close->setObjectName(QStringLiteral("liveSearchClose"));
    header->addWidget(close);
    column->addLayout(header);

    // The search field: search glyph (or spinner) at its start, clear button at its end.
    auto *field = new QFrame(this);
    field->setObjectName(QStringLiteral("liveSearchField"));
    field->setStyleSheet(
        QStringLiteral("#liveSearchField { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(AppTheme::cssColor(AppTheme::Colors::searchFieldFill), AppTheme::cssColor(AppTheme::Colors::divider)));
    field->setMinimumHeight(50);
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(12, 4, 8, 4);
    fieldRow->setSpacing(8);
    m_searchIcon = new GlyphView(Glyph::search, 22, QColor(kMuted), field);
    m_searchIcon->setObjectName(QStringLiteral("liveSearchIcon"));
    m_inputSpinner = new Spinner(18, field);
    m_inputSpinner->setObjectName(QStringLiteral("liveSearchInputSpinner"));
    // The spinner and the search glyph take turns at the start of the row; rebuild() shows one and
    // hides the other.
    m_inputSpinner->hide();
    m_input = new QLineEdit(field);
    m_input->setObjectName(QStringLiteral("liveSearchInput"));
    // Named by the dialog's heading, the hint read after it.
    m_input->setAccessibleName(kTitle);
    m_input->setAccessibleDescription(kInputHint);
    // The empty field's caret stands at its right end, where the hint starts: a space before the
    // hint keeps its first letter clear of the caret (typed text still starts at the caret).
    m_input->setPlaceholderText(QChar(0x2002) + kInputHint);
    m_input->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_input->setLayoutDirection(Qt::RightToLeft);
    m_input->setFrame(false);
    m_input->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge, 16, 400));
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; }")
                               .arg(AppTheme::cssColor(AppTheme::Colors::text)));
    // Clearing the field emits textChanged, so the state hears of the empty text by the same path
    // as typing.
    m_clearButton = new GlyphButton(
        Glyph::clear, false, kClearTip, [this] { m_input->clear(); }, field);
    m_clearButton->setObjectName(QStringLiteral("liveSearchClear"));
    m_clearButton->hide();
    fieldRow->addWidget(m_searchIcon);
    fieldRow->addWidget(m_inputSpinner);
    fieldRow->addWidget(m_input, 1);
    fieldRow->addWidget(m_clearButton);
    column->addWidget(field);

    // The result area: hint, spinner, error, no results, or the list.
    m_area = new QStackedWidget(this);
    m_area->setObjectName(QStringLiteral("liveSearchArea"));
    m_hint = centredText(kTooShort, QStringLiteral("liveSearchHint"), kMuted, m_area);
    auto *spinnerPage = new QWidget(m_area);
    spinnerPage->setObjectName(QStringLiteral("liveSearchLoading"));
    auto *spinnerBox = new QVBoxLayout(spinnerPage);
    m_spinner = new Spinner(32, spinnerPage);
    spinnerBox->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_errorLabel = centredText(QString(), QStringLiteral("liveSearchError"), kErrorText, m_area);
    m_empty = centredText(kNoResults, QStringLiteral("liveSearchEmpty"), kMuted, m_area);
    auto *scroll = new QScrollArea(m_area);
    scroll->setObjectName(QStringLiteral("liveSearchResults"));
    // Tab goes to the results, not to the list around them.
    scroll->setFocusPolicy(Qt::ClickFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding both bars leaves wheel scrolling working; the list just shows no handle for it.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The layout is set on m_list before this call, as QScrollArea requires for the content to
    // show. The scroll area takes ownership of m_list here, which is why it was made without a
    // parent.
    scroll->setWidget(m_list);
    m_area->addWidget(m_hint);
    m_area->addWidget(spinnerPage);
    m_area->addWidget(m_errorLabel);
    m_area->addWidget(m_empty);
    m_area->addWidget(scroll);
    column->addWidget(m_area, 1);

    m_archiveButton = new ArchiveButton(kAllResults, this);
    m_archiveButton->setObjectName(QStringLiteral("liveSearchArchive"));
    QObject::connect(m_archiveButton, &QPushButton::clicked, this, [this] { openArchive(); });
    m_archiveButton->hide();
    column->addWidget(m_archiveButton);

    // Focus given to the dialog itself lands in the input field.
    setFocusProxy(m_input);
    QObject::connect(m_input, &QLineEdit::textChanged, m_state,
                     [this](const QString &text) { m_state->setText(text); });
    QObject::connect(m_state, &LiveSearchDialogState::changed, this, [this] { rebuild(); });
    // Enter passes two tests: m_submitEnabled, as of the last redraw, and then canSearch() inside
    // openArchive(), which asks the state as it is now.
    QObject::connect(m_input, &QLineEdit::returnPressed, this, [this] {
        if (m_submitEnabled)
            openArchive();
    });
    rebuild();
}

LiveSearchDialog::~LiveSearchDialog() = default;

// Centres the box in the window. A window of 1280 by 800 gives 760 by 620 at offset 260, 90. One
// of 400 by 280 gives a width of 364, while the height of 232 is raised to 250, at offset 18, 15.
// The minimum height is applied last, so it wins over the 24 pixel margins.
QRect LiveSearchDialog::boxFor(const QRect &window)
{
    const int width = std::min(window.width() - 36, 760);
    const int height = std::max(250, std::min(window.height() - 48, 620));
    return QRect(window.x() + (window.width() - width) / 2, window.y() + (window.height() - height) / 2, width, height);
}

// m_focusAsked keeps one request under way at a time. It stays set once the field has been given
// focus, so later showings leave the focus where it is.
void LiveSearchDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusAsked)
        return;
    m_focusAsked = true;
    // After the first frame, the field takes the keyboard focus (if the dialog is still shown).
    // The overlay shows its content a moment for a picture of it and hides it again while it fades
    // in: when the frame finds the dialog hidden, the next showing asks again.
    const Guarded self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_state->closed())
            return;
        if (!self->isVisible()) {
            self->m_focusAsked = false;
            return;
        }
        self->m_input->setFocus(Qt::OtherFocusReason);
    });
}

void LiveSearchDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x18)), 1));
    p.setBrush(QColor::fromRgba(kPanel));
    // The inset of half a pixel centres the one pixel outline on whole pixels; on the bare
    // rectangle half of it would be cut off at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

void LiveSearchDialog::openArchive()
{
    // Once closed (the overlay may still be fading out) nothing opens twice.
    if (m_state->closed())
        return;
    const QString text = m_state->query();
    if (!m_state->canSearch())
        return;
    // The text and the callback are copied to locals before closing, and no member is read
    // afterwards, because the close handler is free to destroy the dialog.
    const auto open = m_onOpenArchiveSearch;
    closeDialog();
    if (open)
        open(text);
}

void LiveSearchDialog::openSingle(const QueryMediaItem &hit)
{
    if (m_state->closed())
        return;
    // hit refers to the copy held by the clicked row's own callback, which can go together with
    // the dialog, so the record is copied before closing.
    const QueryMediaItem chosen = hit;
    const auto open = m_onOpenTitle;
    closeDialog();
    // The title is handed over as it was found, not as the trimmed or substitute text that
    // buildRow() displays.
    if (open)
        open(TitleRef::picked(chosen.postId, chosen.title, chosen.imageUrl));
}

// Can be reached twice for one closing: from closeDialog(), and again from watchClosing() when the
// overlay's completion ends while the dialog still exists.
void LiveSearchDialog::markClosed()
{
    m_state->markClosed();
}

void LiveSearchDialog::closeDialog()
{
    if (m_state->closed())
        return;
    // Marked before the handler runs, so a call that comes back here during closing stops at the
    // test above, and a late state change no longer redraws.
    markClosed();
    if (m_close) {
        // The handler is called through a copy, because destroying the dialog during the call
        // would also destroy m_close while it is running.
        const auto close = m_close;
        close();
    } else {
        hide();
    }
}

// A title that is empty or only spaces is shown as kUntitled. The callback captures its own copy
// of the record, since a reference into the results would dangle once a later search replaces
// them.
QWidget *LiveSearchDialog::buildRow(const QueryMediaItem &hit)
{
    const QString title = hit.title.trimmed().isEmpty() ? kUntitled : hit.title.trimmed();
    const QueryMediaItem copy = hit;
    return new ResultRow(
        hit.postId, title, LiveSearchDialogState::composeMetaSubtitle(hit.subtitle), hit.imageUrl,
        [this, copy] { openSingle(copy); }, m_list);
}

// Brings every changing part of the dialog in line with the state in one pass. Nothing is patched
// in place, so a new state needs handling here and nowhere else.
void LiveSearchDialog::rebuild()
{
    if (m_state->closed())
        return;
    const bool searchable = m_state->canSearch();
    const bool loading = m_state->loading();
    const std::optional<QString> &error = m_state->error();
    const QList<QueryMediaItem> &results = m_state->results();
    m_submitEnabled = searchable;
    // Text made only of spaces counts as empty, so the clear button stays hidden for it.
    m_clearButton->setVisible(!m_input->text().trimmed().isEmpty());
    m_searchIcon->setVisible(!loading);
    m_inputSpinner->setVisible(loading);
    m_archiveButton->setVisible(searchable);

    // The list is rebuilt from the results each time.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The first matching case wins: a text too short to search hides older results or errors, and
    // a running search hides the previous answer. An error that is blank after trimming is passed
    // over, and the results decide the page.
    if (!searchable) {
        m_area->setCurrentWidget(m_hint);
    } else if (loading) {
        m_area->setCurrentIndex(1);
    } else if (error && !error->trimmed().isEmpty()) {
        m_errorLabel->setText(error->trimmed());
        m_area->setCurrentWidget(m_errorLabel);
    } else if (results.isEmpty()) {
        m_area->setCurrentWidget(m_empty);
    } else {
        for (qsizetype i = 0; i < results.size(); ++i) {
            // Lines stand between rows only: three results give three rows and two lines.
            if (i > 0) {
                auto *line = new QFrame(m_list);
                line->setFixedHeight(1);
                line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                        .arg(AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::veil, 18))));
                m_listLayout->addWidget(line);
            }
            m_listLayout->addWidget(buildRow(results[i]));
        }
        // The stretch takes the spare height, so a short list stays at the top with its rows
        // unstretched.
        m_listLayout->addStretch(1);
        m_area->setCurrentIndex(4);
    }
    update();
}

namespace {
// Both parameters are taken by value, so they live in the coroutine's frame across the wait. The
// guarded pointer tests false if the dialog was destroyed before the completion ended.
QCoro::Task<> watchClosing(ResultCompletion done, Guarded<LiveSearchDialog> dialog)
{
    co_await done;
    if (dialog)
        dialog->markClosed();
}
} // namespace

ResultCompletion showDesktopLiveSearchDialog(QString apiBase, LiveSearchQuery query, QWidget *context,
                                             LiveSearchOpenArchive onOpenArchiveSearch, OpenTitle onOpenTitle)
{
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    // Without an overlay host nothing is opened, and the completion is returned already finished
    // so that a caller awaiting it does not hang.
    if (!host) {
        ResultCompletion done;
        done.complete(QVariant());
        return done;
    }
    auto *dialog = new LiveSearchDialog(std::move(apiBase), std::move(query), std::move(onOpenTitle),
                                        std::move(onOpenArchiveSearch));
    // The handler must be set before open(), or closeDialog() would only hide the widget and leave
    // the overlay open.
    dialog->setCloseHandler([dialog] { OverlayHost::closeOverlay(dialog); });
    OverlayOptions options = OverlayOptions::dialog();
    options.barrierColor = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0xB3));
    options.barrierLabel = QStringLiteral("بستن");
    options.barrierDismissible = true;
    // The size hint is ignored and the box follows the window alone, so the dialog keeps its size
    // as results come and go.
    options.geometry = [](const QRect &area, const QSize &) { return LiveSearchDialog::boxFor(area); };
    ResultCompletion done = host->open(dialog, options);
    // Closed from outside (barrier, Escape, the window going): the pending search goes at once.
    Detached::run(dialog, watchClosing(done, Guarded(dialog)));
    return done;
}

// Wraps the opener's service in a query that captures the bare pointer. With a null api the query
// stays empty, and the dialog is still opened.
ResultCompletion showDesktopLiveSearchDialog(QString apiBase, DesktopApiService *api, QWidget *context,
                                             LiveSearchOpenArchive onOpenArchiveSearch, OpenTitle onOpenTitle)
{
    LiveSearchQuery query;
    if (api)
        query = [api](QString base, OrderedTextMap map) {
            return api->fetchArchiveQuery(std::move(base), std::move(map));
        };
    return showDesktopLiveSearchDialog(std::move(apiBase), std::move(query), context, std::move(onOpenArchiveSearch),
                                       std::move(onOpenTitle));
}

namespace {
// Keeps the service alive for the whole search; it goes once the search's awaiters are done.
QCoro::Task<QList<QueryMediaItem>> searchKeepingService(std::shared_ptr<DesktopApiService> api, QString base,
                                                        OrderedTextMap map)
{
    // The shared pointer is a by-value parameter and so is kept in the coroutine's frame; the
    // service outlasts this await even if the dialog and its query are already gone.
    co_return co_await api->fetchArchiveQuery(std::move(base), std::move(map));
}
} // namespace

ResultCompletion showDesktopLiveSearchDialog(QString apiBase, QWidget *context,
                                             LiveSearchOpenArchive onOpenArchiveSearch, OpenTitle onOpenTitle)
{
    // Deleted from the event loop, never from inside the network answer that ended its last search.
    std::shared_ptr<DesktopApiService> api(new DesktopApiService, [](DesktopApiService *service) {
        // The queued call needs an application object to deliver it. When that is already gone at
        // shutdown, the service is deleted directly instead.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [service] { delete service; }, Qt::QueuedConnection);
        else
            delete service;
    });
    // Each copy of this query holds a share of the service, and each running search holds another;
    // the deleter above runs when the last share is dropped.
    LiveSearchQuery query = [api](QString base, OrderedTextMap map) {
        return searchKeepingService(api, std::move(base), std::move(map));
    };
    return showDesktopLiveSearchDialog(std::move(apiBase), std::move(query), context, std::move(onOpenArchiveSearch),
                                       std::move(onOpenTitle));
}
