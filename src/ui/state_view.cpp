/*
 * Shows a loading, empty or failed state in one of several looks, as a message with an optional
 * title, spinner or button. The constructor builds the child widgets of one look, once; the menu
 * look has none and is painted by hand. Later changes come in through setMessage and resizeEvent,
 * which size the card and place the overlay box again, because both depend on the message and on
 * the view's width. Buttons run the action given at construction. StateSlot holds one page view
 * and replaces it whole for each new state.
 */
#include "ui/state_view.h"

#include "ui/browse_controls.h"
#include "ui/chrome/chrome_controls.h"
#include "ui/elided_text.h"
#include "ui/live_search_dialog_parts.h"
#include "ui/panel/account_panel_paint.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "ui/rtl.h"
#include "ui/spinner.h"
#include "ui/theme/app_theme.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Persian for "Try again". The tab, overlay and startup looks use this fixed text, while the page,
// history, card and archive looks take the label from the content.
const QString kRetry = QStringLiteral("تلاش مجدد");

// The tab look's text colours.
constexpr QRgb kTabLight = AppTheme::Colors::lightText;
constexpr QRgb kTabMuted = AppTheme::Colors::mutedText;

// A wrapping block of plain text whose colour holds also inside a button.
QLabel *tabText(const QString &text, const QFont &font, const QColor &color)
{
    QLabel *label = makeTextBlock(text, font, color);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Without a role of its own a label gets one that contrasts with the background role it
    // inherits, which inside a button is ButtonText, and the WindowText colour set above would not
    // show.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

// A state view's column: as wide as the place allows up to its most, so its message wraps only
// where that width ends.
class WideColumn final : public QWidget
{
public:
    explicit WideColumn(int maxWidth) { setMaximumWidth(maxWidth); }
    QSize sizeHint() const override { return QSize(maximumWidth(), QWidget::sizeHint().height()); }
};

} // namespace

// The message, title and action are copied into members before the body runs, since the builders
// read them from there and take only the action label and the spinner size from content. Only
// buildPage and buildTab look at the kind. The title appears in the page, startup and menu looks;
// the others leave it out.
StateView::StateView(Look look, Kind kind, Content content, QWidget *parent)
    : QWidget(parent), m_look(look), m_kind(kind), m_message(content.message), m_title(content.title),
      m_action(content.action)
{
    switch (m_look) {
    case Look::page:
        buildPage(content);
        break;
    case Look::history:
        buildHistory(content);
        break;
    case Look::card:
    case Look::compactCard:
        buildCard(content);
        break;
    case Look::tab:
        buildTab();
        break;
    case Look::overlay:
        buildOverlay();
        break;
    case Look::startup:
        buildStartup(content);
        break;
    case Look::menu:
        // No child widgets here: paintMenu draws the title and the message straight from the
        // members at each paint.
        setObjectName(QStringLiteral("megaMenuEmpty"));
        break;
    case Look::archive:
        buildArchive(content);
        break;
    }
}

// The loading kind gets a centred spinner and nothing else: no title, message or button. Other
// kinds get a centred column of title, message and button, where an absent title or a blank action
// label leaves its part out, but the message label is made even for an empty message.
void StateView::buildPage(const Content &content)
{
    if (m_kind == Kind::loading) {
        setObjectName(QStringLiteral("stateLoading"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        layout->addWidget(new Spinner(content.spinnerSize), 0, Qt::AlignVCenter);
        layout->addStretch(1);
        return;
    }
    setObjectName(QStringLiteral("stateView"));
    auto *outer = new QHBoxLayout(this);
    outer->addStretch(1);
    // The column's size hint is its maximum width, so it takes up to 520 before the two stretches
    // share the rest. In a row of 800 that leaves about 140 on each side; in a narrower one the
    // column shrinks and the message wraps.
    auto *column = new WideColumn(520);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addStretch(1);
    const auto addText = [&](const QString &text, const QFont &font, QRgb rgb, const QString &name) {
        QLabel *label = makeTextBlock(text, font, QColor::fromRgba(rgb));
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(name);
        layout->addWidget(label);
        return label;
    };
    if (m_title)
        addText(*m_title, AppTheme::font(AppTheme::TextRole::titleLarge, 20, 700), AppTheme::Colors::text,
                QStringLiteral("stateTitle"));
    m_messageLabel = addText(m_message, AppTheme::font(AppTheme::TextRole::bodyLarge, 15, 400),
                             AppTheme::Colors::textMuted, QStringLiteral("stateMessage"));
    // Trimming serves the test only: a label of blanks makes no button, while any other is shown
    // with its blanks kept.
    if (!content.actionLabel.trimmed().isEmpty()) {
        auto *button = new BrowseParts::LabelButton(content.actionLabel, BrowseParts::LabelButton::primary(), m_action);
        button->setObjectName(QStringLiteral("stateAction"));
        // Comes on top of the layout's spacing of 12, so the button stands 16 below the message.
        layout->addSpacing(4);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        m_button = button;
    }
    layout->addStretch(1);
    outer->addWidget(column);
    outer->addStretch(1);
}

// Unlike the page look, the object name goes to the inner column and not to the view, so a style
// sheet or lookup by that name finds the column.
void StateView::buildHistory(const Content &content)
{
    auto *column = new WideColumn(520);
    column->setObjectName(QStringLiteral("historyStateView"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    m_messageLabel = makeTextBlock(m_message, AppTheme::font(AppTheme::TextRole::bodyLarge, 16, 500),
                                   QColor::fromRgba(AppTheme::Colors::text));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setObjectName(QStringLiteral("historyStateMessage"));
    layout->addWidget(m_messageLabel);
    if (!content.actionLabel.trimmed().isEmpty()) {
        auto *button = new QPushButton(content.actionLabel);
        button->setObjectName(QStringLiteral("historyStateAction"));
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 600));
        button->setMinimumHeight(44);
        // The arguments go in by number, not by place: %3 stands second in the text but takes the
        // third argument, the label colour, and %2 is the hover fill, the primary colour lightened
        // by a tenth. QColor::name() writes no alpha, so both fills come out opaque.
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %3; border: none; border-radius: "
                                             "12px; padding: 0 22px; } QPushButton:hover { background: %2; }")
                                  .arg(QColor::fromRgba(AppTheme::Colors::primary).name(),
                                       QColor::fromRgba(AppTheme::Colors::primary).lighter(110).name(),
                                       AppTheme::cssColor(AppTheme::Colors::onPrimary)));
        connect(button, &QPushButton::clicked, this, [this] {
            // The button is made even when no action was given, and calling an empty std::function
            // throws, hence the test. The other looks that connect a plain QPushButton do the
            // same.
            if (m_action)
                m_action();
        });
        layout->addWidget(button, 0, Qt::AlignHCenter);
        m_button = button;
    }
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addStretch(1);
    page->addWidget(column, 0, Qt::AlignHCenter);
    page->addStretch(1);
}

// Builds the message and button into m_content, wraps that in the card, and lets fitCard set both
// sizes. fitCard uses m_messageLabel, m_button, m_content and m_card, so it can run only after
// they are set.
void StateView::buildCard(const Content &content)
{
    setObjectName(QStringLiteral("panelStateView"));
    m_content = new QWidget();
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    m_messageLabel = panelLabel(m_message, AppTheme::font(15, 400), AppTheme::Colors::text);
    m_messageLabel->setObjectName(QStringLiteral("panelStateMessage"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_messageLabel);
    const QString label = content.actionLabel.trimmed();
    // Stricter than the other looks: the button needs both a label and an action, and it shows the
    // trimmed label.
    if (!label.isEmpty() && m_action) {
        m_button = new PanelActionButton(label, m_action);
        m_button->setObjectName(QStringLiteral("panelStateAction"));
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }

    PanelSurfaceCard::Look look;
    look.radius = 20;
    look.backgroundColor = PanelPaint::argb(AppTheme::Colors::panelFill);
    look.borderColor = PanelPaint::argb(AppTheme::Colors::hairline);
    look.dashed = true;
    // fitCard reads this padding back from the card, so a change here needs no second edit there.
    look.padding = m_look == Look::compactCard ? QMargins(18, 18, 18, 18) : QMargins(26, 24, 26, 24);
    m_card = new PanelSurfaceCard(m_content, look);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The card is sized by fitCard for the width the view gets; it does not widen the view.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->addWidget(m_card, 0, Qt::AlignCenter);
    // A first size from the width the view has before any layout; resizeEvent fits the card again
    // once the real width is known.
    fitCard();
}

// The kind picks one of three shapes: a busy bar for loading, a retry button beside the message
// for failed, and the message alone for the rest. The first and last have a fixed height of 120,
// while the failed row is as tall as its contents ask. The action label in the content plays no
// part.
void StateView::buildTab()
{
    if (m_kind == Kind::loading) {
        setObjectName(QStringLiteral("tabLoading"));
        setFixedHeight(120);
        auto *row = new QHBoxLayout(this);
        auto *bar = new QProgressBar;
        // An empty range turns the bar into Qt's busy indicator, which moves without showing a
        // value.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedSize(120, 4);
        row->addWidget(bar, 0, Qt::AlignCenter);
        return;
    }
    if (m_kind != Kind::failed) {
        setObjectName(QStringLiteral("emptyTabText"));
        setFixedHeight(120);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        m_messageLabel = tabText(m_message, AppTheme::font(AppTheme::TextRole::bodyLarge), QColor::fromRgba(kTabMuted));
        row->addWidget(m_messageLabel);
        return;
    }
    setObjectName(QStringLiteral("retryTabBox"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(16);
    auto *retry = new QPushButton(kRetry);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    m_button = retry;
    row->addWidget(retry, 0, Qt::AlignVCenter);
    m_messageLabel = tabText(m_message, AppTheme::font(AppTheme::TextRole::bodyMedium), QColor::fromRgba(kTabLight));
    row->addWidget(m_messageLabel, 1);
}

// The box is a child without a layout around it, so nothing positions it here: placeOverlayBox
// does so on each resize and each new message. Qt delivers a pending resize event before a widget
// is first shown, so the box is placed by then. The message goes into m_messageText, not
// m_messageLabel, and setMessage tells the overlay from the other looks by that.
void StateView::buildOverlay()
{
    setObjectName(QStringLiteral("playerErrorOverlay"));
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("playerErrorBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the fill and the rounding to the box; a bare declaration would reach
    // its children too.
    m_box->setStyleSheet(QStringLiteral("#playerErrorBox { background: %1; border-radius: 18px; }")
                             .arg(AppTheme::cssColor(AppTheme::Colors::playerErrorFill)));
    auto *column = new QVBoxLayout(m_box);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(16);
    m_messageText = new ElidedText(m_message, 4, m_box);
    m_messageText->setObjectName(QStringLiteral("playerErrorText"));
    m_messageText->setAlignment(Qt::AlignHCenter);
    m_messageText->setTextDirection(Qt::RightToLeft);
    m_messageText->setColor(AppTheme::color(AppTheme::Colors::onSurface));
    m_messageText->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge, 15, 500));
    column->addWidget(m_messageText);
    auto *retry = new QPushButton(kRetry, m_box);
    retry->setObjectName(QStringLiteral("playerRetryButton"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setFont(AppTheme::font(AppTheme::TextRole::labelLarge));
    retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                        " border-radius: 12px; padding: 9px 22px; }"
                                        " QPushButton:hover { background: %3; }")
                             .arg(AppTheme::cssColor(AppTheme::Colors::primary),
                                  AppTheme::cssColor(AppTheme::Colors::onPrimary),
                                  AppTheme::cssColor(AppTheme::Colors::highlight)));
    column->addWidget(retry, 0, Qt::AlignHCenter);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    m_button = retry;
}

void StateView::buildStartup(const Content &content)
{
    // The title and message are already in members, and the button's text is fixed, so nothing is
    // left to read from the content.
    Q_UNUSED(content);
    setObjectName(QStringLiteral("bootstrapErrorView"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *column = new QWidget(this);
    column->setFixedWidth(kStartupColumnWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    layout->setContentsMargins(24, 0, 24, 0);

    auto *heading = new QLabel(m_title.value_or(QString()), column);
    heading->setObjectName(QStringLiteral("bootstrapErrorHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(AppTheme::font(AppTheme::TextRole::headlineMedium, -1, 700));
    layout->addWidget(heading);

    m_messageLabel = new QLabel(m_message, column);
    m_messageLabel->setObjectName(QStringLiteral("bootstrapErrorMessage"));
    // Keeps QLabel from guessing the format, so a message that happens to look like markup appears
    // as written.
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge));
    m_messageLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::text, 170))));
    // A wrapped text needs its height for the column's width, or the column comes out too short.
    const int textWidth = kStartupColumnWidth - 48;
    // The 48 taken off the column's width is its left and right margin, 24 each; the two must
    // change together. The height below is measured with the label's font, so it has to come after
    // setFont.
    m_messageLabel->setFixedWidth(textWidth);
    m_messageLabel->setMinimumHeight(m_messageLabel->heightForWidth(textWidth));
    layout->addWidget(m_messageLabel);

    auto *retry = new QPushButton(kRetry, column);
    retry->setObjectName(QStringLiteral("bootstrapRetryButton"));
    retry->setFont(AppTheme::font(AppTheme::TextRole::labelLarge));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setMinimumHeight(44);
    retry->setMinimumWidth(160);
    retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                        " padding: 8px 28px; } QPushButton:hover { background: %3; }")
                             .arg(AppTheme::cssColor(AppTheme::Colors::primary),
                                  AppTheme::cssColor(AppTheme::Colors::onPrimary),
                                  AppTheme::cssColor(AppTheme::Colors::bootstrapRetryHover)));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    m_button = retry;
    layout->addSpacing(8);
    layout->addWidget(retry, 0, Qt::AlignHCenter);

    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

// Shows the message and, unless its label is blank, a button, in a column of at most 540. The kind
// and the title make no difference here.
void StateView::buildArchive(const Content &content)
{
    setObjectName(QStringLiteral("archiveStateView"));
    auto *outer = new QVBoxLayout(this);
    auto *column = new QWidget(this);
    column->setMaximumWidth(540);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    m_messageLabel = makePlainLabel(m_message, column);
    m_messageLabel->setObjectName(QStringLiteral("archiveStateText"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge, 15, 400));
    m_messageLabel->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(AppTheme::cssColor(AppTheme::Colors::textMuted)));
    layout->addWidget(m_messageLabel);
    if (!content.actionLabel.trimmed().isEmpty()) {
        auto *button = new QPushButton(content.actionLabel, column);
        button->setObjectName(QStringLiteral("archiveRetry"));
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 700));
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                           " padding: 10px 28px; } QPushButton:hover { background: %3; }")
                .arg(AppTheme::cssColor(AppTheme::Colors::primary),
                     AppTheme::cssColor(AppTheme::Colors::pageBackground),
                     AppTheme::cssColor(AppTheme::Colors::retryHover)));
        connect(button, &QPushButton::clicked, this, [this] {
            if (m_action)
                m_action();
        });
        layout->addWidget(button, 0, Qt::AlignCenter);
        m_button = button;
    }
    // Centred between stretches rather than by alignment: an aligned item is given the height of
    // its text at the whole width, less than the narrower column needs, and the lines are cut.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

// Reaches the message wherever the look keeps it: in the overlay's elided text, in a label, or
// only in m_message, which the menu look reads when the update at the end repaints it. A loading
// view has no message on screen, so for it the new text is just stored.
void StateView::setMessage(const QString &message)
{
    m_message = message;
    if (m_messageText) {
        m_messageText->setText(message);
        // The box's height follows its text, so it is sized and centred again after the text is
        // set.
        placeOverlayBox();
    } else if (m_messageLabel) {
        setPlainText(m_messageLabel, message);
        if (m_card)
            fitCard();
    }
    update();
}

// Sets the content to the width of the message on one line or of the button, whichever is greater,
// but no wider than kMaxCardContentWidth or the room inside the padding, and never below 40. With
// side padding of 26, a view 300 wide leaves 248: a message of 400 wraps at 248, if the maximum
// allows it, and the card is 300 wide. A view 60 wide leaves 8, so the content stays at 40 and the
// card, at 92, is wider than the view.
void StateView::fitCard()
{
    const QMargins pad = m_card->look().padding;
    const QFontMetrics fm(m_messageLabel->font());
    int natural = fm.horizontalAdvance(m_messageLabel->text()) + 4;
    if (m_button)
        natural = std::max(natural, m_button->sizeHint().width());
    const int room = width() > 0 ? width() - pad.left() - pad.right() : kMaxCardContentWidth;
    const int w = std::max(40, std::min({kMaxCardContentWidth, natural, room}));
    int h = m_messageLabel->heightForWidth(w);
    // The 18 is the column's spacing from buildCard, which the fixed height must include or the
    // message and button would be squeezed.
    if (m_button)
        h += 18 + m_button->sizeHint().height();
    m_content->setFixedSize(w, h);
    // setFixedSize resizes at once, so sizeHint and minimumSizeHint can report the card's new size
    // right after this.
    m_card->setFixedSize(w + pad.left() + pad.right(), h + pad.top() + pad.bottom());
}

// Takes the view's width less 48, held between 200 and 420: a view of 400 gives 352, one of 800
// gives 420 placed at x 190. The order matters: the width is fixed first, adjustSize then finds
// the height the text needs at that width, and only then can the box be centred.
void StateView::placeOverlayBox()
{
    const int w = std::min(420, std::max(200, width() - 48));
    m_box->setFixedWidth(w);
    m_box->adjustSize();
    m_box->move((width() - m_box->width()) / 2, (height() - m_box->height()) / 2);
}

void StateView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_card)
        fitCard();
    if (m_box)
        placeOverlayBox();
}

QSize StateView::sizeHint() const
{
    if (m_card)
        return m_card->size();
    return QWidget::sizeHint();
}

QSize StateView::minimumSizeHint() const
{
    // A minimum width of 0 lets a parent layout make the view narrower than its present card,
    // after which resizeEvent fits the card to the new width. Reporting the card's width would
    // keep it from ever shrinking. The height is held so that the card is not cut.
    if (m_card)
        return QSize(0, m_card->height());
    return QWidget::minimumSizeHint();
}

void StateView::paintEvent(QPaintEvent *event)
{
    if (m_look == Look::overlay) {
        QPainter p(this);
        // Dims what lies behind the view at an alpha of 150 out of 255. Children paint after their
        // parent, so the message box lies on top of it.
        p.fillRect(rect(), AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x96)));
        return;
    }
    if (m_look == Look::menu) {
        paintMenu();
        return;
    }
    QWidget::paintEvent(event);
}

// Stacks a 28 pixel icon, a gap of 12, the title, a gap of 6 and the hint, centres the stack, and
// draws a rounded box 28 wider on each side and 22 taller above and below. With text heights of 20
// and 16 the stack is 82: in a view 200 high it starts at 59, the box at 37, the title at 99 and
// the hint at 125.
void StateView::paintMenu()
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString title = m_title.value_or(QString());
    const QString &hint = m_message;
    const QFont titleFont = AppTheme::font(14, 500);
    const QFont hintFont = AppTheme::font(11, 400);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF hm(hintFont);
    const qreal contentWidth = qMax(tm.horizontalAdvance(title), hm.horizontalAdvance(hint));
    const qreal contentHeight = 28 + 12 + tm.height() + 6 + hm.height();
    // Cut to the view less half a pixel on each side, so the one pixel outline, centred on the
    // path, stays inside the widget even when the text is wider than the view.
    const QRectF box = QRectF((width() - contentWidth) / 2 - 28, (height() - contentHeight) / 2 - 22, contentWidth + 56,
                              contentHeight + 44)
                           .intersected(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QPainterPath path;
    path.addRoundedRect(box, 18, 18);
    p.fillPath(path, QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::veil, 0x0A)));
    p.setPen(QPen(QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::veil, 0x24)), 1));
    p.drawPath(path);

    qreal y = (height() - contentHeight) / 2;
    p.drawPixmap(QPointF((width() - 28) / 2.0, y),
                 ChromeControls::icon(ChromeControls::iconPath(QStringLiteral("ic_empty_box")), 28,
                                      QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::text, 0xB3)),
                                      devicePixelRatioF()));
    y += 28 + 12;
    p.setFont(titleFont);
    p.setPen(AppTheme::color(AppTheme::Colors::text));
    // The rectangle spans the whole view and not the box, so the text is centred on the same axis
    // as the icon. TextSingleLine turns line breaks into spaces, which keeps the text to the one
    // line its height was counted for.
    p.drawText(QRectF(0, y, width(), tm.height()), Qt::AlignCenter | Qt::TextSingleLine, title);
    y += tm.height() + 6;
    p.setFont(hintFont);
    p.setPen(QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::text, 0x99)));
    p.drawText(QRectF(0, y, width(), hm.height()), Qt::AlignCenter | Qt::TextSingleLine, hint);
}

StateSlot::StateSlot(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Replaces the view instead of changing it, since a StateView builds its widgets for one kind,
// title and action when it is constructed. For a new message alone, setMessage on the view is
// enough.
void StateSlot::showState(StateView::Kind kind, const std::optional<QString> &title, const QString &message,
                          const QString &actionLabel, std::function<void()> action)
{
    delete m_view;
    StateView::Content content;
    content.title = title;
    content.message = message;
    content.actionLabel = actionLabel;
    content.action = std::move(action);
    m_view = new StateView(StateView::Look::page, kind, std::move(content));
    // Adding the view to the layout makes the slot its parent, and so its owner. The explicit show
    // makes it appear now, if the slot is visible, and not on a later turn of the event loop.
    layout()->addWidget(m_view);
    m_view->show();
}
