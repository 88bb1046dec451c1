/*
 * Builds the common pieces of list screens and their dialogs from Qt widgets. CardGrid and FlowRow
 * do their own layout: in both, a single place() either measures or moves the children, so the
 * height reported to the parent layout and the real placement come from the same arithmetic.
 * ScreenPages switches between three pages with the help of centred() and clearLayout(). TapButton
 * carries the click, key and focus ring handling, and CloseMark gives it a look. Widgets that get
 * replaced are hidden at once and deleted later, because one of them may still be handling an
 * event.
 */
#include "ui/list_screen_parts.h"

#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "core/async/guarded.h"
#include "core/models/session_key.h"
#include "ui/focus_ring.h"
#include "ui/rtl.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace ListScreenParts {

CardGrid::CardGrid(ColumnRule columns, int columnSpacing, int rowSpacing, CellHeightRule cellHeight, QWidget *parent)
    : QWidget(parent), m_columns(std::move(columns)), m_columnSpacing(columnSpacing), m_rowSpacing(rowSpacing),
      m_cellHeight(std::move(cellHeight))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The new list must not contain a card of the old one: that card is already queued for deletion
// when it would be shown again.
void CardGrid::setCards(const QList<QWidget *> &cards)
{
    // An old card may be the sender of the click that got here: it goes once the click is over.
    for (QWidget *old : std::as_const(m_cards)) {
        // deleteLater() leaves the card a child of the grid until control returns to the event
        // loop, so without hide() it would stay visible among the new ones.
        old->hide();
        old->deleteLater();
    }
    m_cards = cards;
    for (QWidget *card : m_cards) {
        // setParent() hides a widget, so each card has to be shown again explicitly.
        card->setParent(this);
        card->show();
    }
    // New cards at an unchanged size bring no resize event, so they are placed here;
    // updateGeometry() then makes the parent layout ask for the new height.
    place(width(), true);
    updateGeometry();
}

int CardGrid::columnsAt(int width) const
{
    // A missing rule, or one that answers 0 or less, gives one column. place() divides by this
    // number and steps its row loop by it, so it must stay above zero.
    return std::max(1, m_columns ? m_columns(width) : 1);
}

int CardGrid::heightForWidth(int width) const
{
    return place(width, false);
}

QSize CardGrid::sizeHint() const
{
    // place() gives 0 for a width of 0, so a grid without a width is measured at 800 instead.
    const int w = width() > 0 ? width() : 800;
    return QSize(w, place(w, false));
}

void CardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(event->size().width(), true);
}

// Walks the cards row by row and adds up the height. With apply false nothing moves, so a layout
// may try several widths; with apply true the same walk also sets the geometries. It can be const
// because only the cards change, not the grid's own fields.
int CardGrid::place(int width, bool apply) const
{
    if (m_cards.isEmpty() || width <= 0)
        return 0;
    const int n = columnsAt(width);
    // The gaps come off before the division: 800 wide with 3 columns 10 apart gives (800 - 20) / 3
    // = 260. Pixels left over by the integer division stay empty at the end of the row.
    const int cellWidth = std::max(1, (width - (n - 1) * m_columnSpacing) / n);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    int y = 0;
    for (qsizetype start = 0; start < m_cards.size(); start += n) {
        const qsizetype end = std::min<qsizetype>(m_cards.size(), start + n);
        int rowHeight = 0;
        // With a rule the cards are not asked at all; without one, the row takes the height of its
        // tallest card at the cell width.
        if (m_cellHeight) {
            rowHeight = m_cellHeight(cellWidth);
        } else {
            for (qsizetype i = start; i < end; ++i) {
                const QWidget *c = m_cards[i];
                rowHeight =
                    std::max(rowHeight, c->hasHeightForWidth() ? c->heightForWidth(cellWidth) : c->sizeHint().height());
            }
        }
        if (apply) {
            for (qsizetype i = start; i < end; ++i) {
                const int column = int(i - start);
                const int x = column * (cellWidth + m_columnSpacing);
                // Right to left mirrors the x position: at width 800 with cells of 260, column 0
                // starts at 540 instead of 0.
                m_cards[i]->setGeometry(rightToLeft ? width - x - cellWidth : x, y, cellWidth, rowHeight);
            }
        }
        y += rowHeight;
        // The gap goes between rows only. Five cards in 3 columns, with rows 100 high and 10
        // apart, take 100 + 10 + 100 = 210.
        if (end < m_cards.size())
            y += m_rowSpacing;
    }
    return y;
}

ScreenPages::ScreenPages(QWidget *spinner, QWidget *content, QWidget *parent)
    : QStackedWidget(parent), m_statePage(new QWidget), m_spinnerPage(centred(spinner)), m_content(content)
{
    new QVBoxLayout(m_statePage);
    m_statePage->layout()->setContentsMargins(0, 0, 0, 0);
    // A stacked widget shows the first page added, so the empty state page is current until one of
    // the show methods is called.
    addWidget(m_statePage);
    addWidget(m_spinnerPage);
    addWidget(m_content);
}

void ScreenPages::showState(QWidget *view)
{
    // The old view has to leave the layout first, or both would share the page until the deferred
    // deletion. Passing the view already on show would queue it for deletion.
    clearLayout(m_statePage->layout());
    m_statePage->layout()->addWidget(view);
    setCurrentWidget(m_statePage);
}

void ScreenPages::showSpinner()
{
    setCurrentWidget(m_spinnerPage);
}

void ScreenPages::showContent()
{
    setCurrentWidget(m_content);
}

bool startsOver(const QString &oldBase, const std::optional<Session> &oldSession, const QString &newBase,
                const std::optional<Session> &newSession)
{
    return SessionKey::of(oldBase, oldSession) != SessionKey::of(newBase, newSession);
}

QString messageOr(const std::optional<QString> &message, const QString &fallback)
{
    // Trimming only decides whether there is text: a message of spaces gives the fallback, while "
    // Done " comes back with its spaces.
    const QString text = message.value_or(QString());
    return text.trimmed().isEmpty() ? fallback : text;
}

// The fallback and both callbacks are taken by value, so they live in the coroutine's frame across
// the wait, whatever the caller does with its own.
QCoro::Task<> awaitDialogRequest(const QObject *dialog, QCoro::Task<SimpleActionResult> request, QString fallback,
                                 std::function<void()> onDone, std::function<void(QString)> onFailed)
{
    const Guarded guard(dialog);
    QString failure;
    try {
        const std::optional<SimpleActionResult> result = co_await guard(std::move(request));
        // No result is not a failure: the coroutine ends without calling either callback.
        if (!result)
            co_return;
        if (result->ok) {
            onDone();
            co_return;
        }
        failure = messageOr(result->message, fallback);
    } catch (...) {
        // An exception can also arrive after the dialog has gone, so the guard is asked again
        // before an error text is made.
        if (!guard)
            co_return;
        failure = desktopFriendlyError(std::current_exception(), fallback);
    }
    // Both failures meet here: a refused request with its message and a thrown one with its
    // friendly text.
    onFailed(failure);
}

void clearLayout(QLayout *layout)
{
    // takeAt() hands the item over, so it is deleted here; deleting an item does not delete its
    // widget, which is why that is handled separately. Only widgets placed directly in this layout
    // are removed, not those inside a nested one.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
}

int remainingScroll(const QScrollArea *area)
{
    if (!area)
        return 0;
    const QScrollBar *bar = area->verticalScrollBar();
    // With a maximum of 1200 and a value of 900 this gives 300. Content that fits has a maximum of
    // 0 and gives 0, the same as a missing area.
    return std::max(0, bar->maximum() - bar->value());
}

void seeThrough(QScrollArea *area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    // The second selector reaches the content widget inside the viewport, which would otherwise be
    // free to paint its own background. The call replaces any style sheet set on the area before.
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; } "
                                       "QScrollArea > QWidget > QWidget { background: transparent; }"));
}

QWidget *withBottomFloater(QWidget *base, QWidget *floater, int bottomMargin)
{
    auto *holder = new QWidget;
    auto *grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(base, 0, 0);
    auto *floatBox = new QWidget;
    // The box covers the whole base, so without this it would swallow the clicks meant for it. The
    // attribute also covers children, so the floater itself gets no mouse events.
    floatBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(floatBox);
    column->setContentsMargins(0, 0, 0, bottomMargin);
    column->addStretch(1);
    column->addWidget(floater, 0, Qt::AlignHCenter);
    grid->addWidget(floatBox, 0, 0);
    floatBox->raise();
    return holder;
}

QWidget *scrollContent(QWidget *child, QMargins margins)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(margins);
    column->addWidget(child);
    // The stretch takes the spare height, so a short child stays at the top instead of being
    // pulled to the full view.
    column->addStretch(1);
    return holder;
}

QVBoxLayout *actionColumn(QWidget *page, QWidget *action)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *top = new QHBoxLayout;
    top->addWidget(action);
    // The stretch after the action keeps it at the leading side, which is the right edge in a
    // right-to-left layout.
    top->addStretch(1);
    column->addLayout(top);
    return column;
}

QVBoxLayout *dialogColumn(QWidget *body, CloseMark *close)
{
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    column->addLayout(row);
    return column;
}

QWidget *centred(QWidget *content)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(content, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, Qt::Alignment alignment, bool wrap)
{
    QLabel *label = makePlainLabel(text);
    label->setFont(font);
    label->setWordWrap(wrap);
    // No flags at all means the default; any given flag, even a vertical one alone, replaces the
    // default as a whole.
    label->setAlignment(alignment ? alignment : (Rtl::alignRight | Qt::AlignVCenter));
    setLabelColor(label, color);
    return label;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.name()));
}

TapButton::TapButton(std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent)
{
    setOnTap(std::move(onTap));
    // The callback of the moment: a click may replace it.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The local copy keeps the function alive while it runs, even if it calls setOnTap() on
        // this button.
        if (const std::function<void()> tap = m_onTap)
            tap();
    });
}

void TapButton::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A subclass may paint by isActive(), as CloseMark does, so a changed callback needs a
    // repaint.
    update();
}

bool TapButton::event(QEvent *event)
{
    const bool handled = QAbstractButton::event(event);
    // The base class has run paintEvent() by now, so the ring lands on top of whatever the
    // subclass drew.
    if (event->type() == QEvent::Paint && FocusRing::shown(this)) {
        QPainter p(this);
        FocusRing::paint(p, QRectF(rect()), m_ringRadius);
    }
    return handled;
}

void TapButton::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries KeypadModifier, so that one is let through; with Ctrl, Shift
    // or Alt the key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        // The event is accepted even for repeats, so a held key clicks once and the repeats do not
        // reach a dialog's default button.
        if (!event->isAutoRepeat() && isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TapButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void TapButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

CloseMark::CloseMark(std::function<void()> onTap, QWidget *parent) : TapButton(std::move(onTap), parent)
{
    setToolTip(QStringLiteral("بستن"));
    setAccessibleName(toolTip());
    // Half of the 36 px size hint, so the ring follows the circle.
    setFocusRingRadius(18);
}

void CloseMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to all that follows, so circle and cross fade together when there is no
    // callback.
    p.setOpacity(isActive() ? 1.0 : 0.45);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x30)), 1));
    p.setBrush(AppTheme::color(AppTheme::Colors::veil, underMouse() && isActive() ? 0x22 : 0x12));
    p.drawEllipse(box);
    p.setPen(QPen(AppTheme::color(AppTheme::Colors::onSurface), 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = box.center();
    const qreal d = 6;
    p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
    p.drawLine(c + QPointF(d, -d), c + QPointF(-d, d));
}

TextPill::TextPill(QString text, QColor textColor, QColor fill, QColor border, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_textColor(std::move(textColor)), m_fill(std::move(fill)),
      m_border(std::move(border))
{
    setFont(AppTheme::font(AppTheme::TextRole::labelMedium, 13, 500));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextPill::sizeHint() const
{
    const QFontMetrics fm(font());
    // Leaves 12 px at each side and 6 px above and below: text 40 wide and 16 high gives a pill of
    // 64 by 28.
    return QSize(fm.horizontalAdvance(m_text) + 24, fm.height() + 12);
}

void TextPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_border, 1));
    p.setBrush(m_fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(m_textColor);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

FlowRow::FlowRow(int spacing, QWidget *parent) : QWidget(parent), m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowRow::add(QWidget *child)
{
    child->setParent(this);
    m_children.append(child);
    // A child added to a parent that is already visible stays hidden until it is shown.
    child->show();
    updateGeometry();
}

int FlowRow::heightForWidth(int width) const
{
    return place(width, false);
}

QSize FlowRow::sizeHint() const
{
    int w = 0;
    for (const QWidget *c : m_children)
        w += c->sizeHint().width() + m_spacing;
    // The sum counts one gap too many, which is taken off here: children of 90, 80 and 60 with 8
    // between them want 246. The outer max covers an empty row, where the result would be
    // negative.
    return QSize(std::max(0, w - m_spacing), place(std::max(1, width() > 0 ? width() : w), false));
}

QSize FlowRow::minimumSizeHint() const
{
    int w = 0;
    for (const QWidget *c : m_children)
        w = std::max(w, c->sizeHint().width());
    // The widest child sets the least width, since the others can wrap below it. The height is
    // left at 0 because it depends on the width.
    return QSize(w, 0);
}

void FlowRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(event->size().width(), true);
}

// Fills rows from the right whatever the layout direction, with x as the distance already used
// from that edge. At width 200 and spacing 8, children of 90 and 80 land at x 110 and 22; a third
// of 60 would need 186 + 60 = 246 and wraps.
int FlowRow::place(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget *c : m_children) {
        const QSize s = c->sizeHint();
        const int w = std::min(width, s.width());
        // The x > 0 test keeps a child as wide as the row, or wider and cut to it, from leaving an
        // empty row above itself.
        if (x > 0 && x + w > width) {
            y += rowHeight + m_spacing;
            x = 0;
            rowHeight = 0;
        }
        if (apply)
            c->setGeometry(width - x - w, y, w, s.height());
        x += w + m_spacing;
        rowHeight = std::max(rowHeight, s.height());
    }
    return m_children.isEmpty() ? 0 : y + rowHeight;
}

} // namespace ListScreenParts
