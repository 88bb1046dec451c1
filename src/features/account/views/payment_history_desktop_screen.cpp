/*
 * Shows an account's payment records as a table, or a single placeholder when there is nothing to
 * list. The state object owns the data and the requests; each changed signal runs render, which
 * reads the state afresh and builds the matching view. The table is nested in two scroll areas: an
 * outer list that moves vertically and reports how much is left to scroll, and an inner one that
 * moves sideways when the place is too narrow. Both scroll positions are carried over when the
 * rows are rebuilt.
 */
#include "features/account/views/payment_history_desktop_screen.h"

#include "features/account/payment_history_desktop_screen_state.h"

#include "ui/theme/app_theme.h"
#include "features/account/views/panel_screen.h"
#include "ui/rtl.h"
#include "ui/state_view.h"
#include "features/account/views/sideways_scroll_area.h"
#include "ui/width_fitted_scroll_area.h"
#include "ui/widget_presence.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// flex is the stretch factor of the column in each row's layout. The five add up to 114, so a 980
// px row, less 24 px of margins and four 1 px dividers, shares out 952 px and the 44 column gets
// about 367.
struct Column
{
    const char16_t *header;
    int flex;
    bool leftToRight;
};

// From right to left, as the table is laid out.
constexpr Column kColumns[] = {
    {u"شماره پرداخت", 18, true}, {u"مبلغ پرداختی", 20, false}, {u"کد تراکنش", 44, true},
    {u"وضعیت", 14, false},       {u"تاریخ", 18, false},
};
// An index into kColumns: the cell there holds a badge instead of text, so this must move along
// with the column.
constexpr int kStatusColumn = 3;

// One cell: its text centred on one line, cut with an ellipsis, in its own direction.
class PaymentTableTextCell final : public QWidget
{
public:
    PaymentTableTextCell(QString text, bool header, bool leftToRight, QFont font, QColor color)
        : m_text(std::move(text)), m_leftToRight(leftToRight), m_color(std::move(color))
    {
        setFont(font);
        setObjectName(header ? QStringLiteral("paymentHeaderCell") : QStringLiteral("paymentCell"));
        // Ignoring the width hint leaves column widths to the stretch factors alone. Each row has
        // its own layout, so a width that followed the text would put the columns out of line
        // between rows.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QString text() const { return m_text; }
    // The text as drawn at the cell's width.
    QString shownText() const
    {
        // The 16 px are the two 8 px insets of paintEvent and must match them: a 100 px cell cuts
        // its text at 84 px. Below 16 px the width is held at 0.
        return QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, std::max(0, width() - 16));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(m_color);
        p.setFont(font());
        p.setLayoutDirection(m_leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
        p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextSingleLine, shownText());
    }

private:
    QString m_text;
    bool m_leftToRight;
    QColor m_color;
};

// The short vertical hairline between two cells.
class PaymentTableDivider final : public QWidget
{
public:
    PaymentTableDivider() { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A third of the height, centred: a 60 px row gets a 20 px line starting at y 20.
        const int h = height() / 3;
        p.fillRect(QRect(0, (height() - h) / 2, 1, h), argb(AppTheme::Colors::hairline));
    }
};

// A header or record row: the five cells with dividers between them, the hairline at its edge.
class PaymentRow final : public QWidget
{
public:
    PaymentRow(bool header, bool lighter, int height) : m_header(header), m_lighter(lighter)
    {
        setFixedHeight(height);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(0);
    }
    // The cast relies on the QHBoxLayout made in the constructor. The last cell takes no divider
    // after it, so five cells have four dividers.
    void addCell(QWidget *cell, int flex, bool last)
    {
        auto *row = static_cast<QHBoxLayout *>(layout());
        row->addWidget(cell, flex);
        if (!last)
            row->addWidget(new PaymentTableDivider());
    }
    bool isLighter() const { return m_lighter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The header has no fill of its own, so the table's card colour shows through it.
        if (!m_header)
            p.fillRect(rect(),
                       m_lighter ? AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x0A))
                                 : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x03)));
        // The header's line at its bottom, a row's at its top.
        p.fillRect(m_header ? QRect(0, height() - 1, width(), 1) : QRect(0, 0, width(), 1),
                   argb(AppTheme::Colors::hairline));
    }

private:
    bool m_header;
    bool m_lighter;
};

// The table of all loaded rows, clipped to the card's rounded shape.
class PaymentHistoryTable final : public QWidget
{
public:
    explicit PaymentHistoryTable(const QList<PaymentHistoryRecord> &records)
    {
        setObjectName(QStringLiteral("paymentTable"));
        // The height is fixed from the row count before any layout runs, which lets render read
        // table->height() straight after construction. Three records give the header height plus
        // three row heights.
        setFixedHeight(PaymentHistoryDesktopScreen::kHeaderHeight
                       + PaymentHistoryDesktopScreen::kRowHeight * int(records.size()));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = new PaymentRow(true, false, PaymentHistoryDesktopScreen::kHeaderHeight);
        header->setObjectName(QStringLiteral("paymentHeaderRow"));
        for (int i = 0; i < 5; ++i)
            header->addCell(new PaymentTableTextCell(QString::fromUtf16(kColumns[i].header), true, false,
                                                     AppTheme::font(13, 600), argb(AppTheme::Colors::panelText)),
                            kColumns[i].flex, i == 4);
        column->addWidget(header);
        for (int r = 0; r < records.size(); ++r) {
            const PaymentHistoryRecord &record = records[r];
            // The first, third, fifth ... row is the lighter one, counted over every loaded page.
            auto *row = new PaymentRow(false, r % 2 == 0, PaymentHistoryDesktopScreen::kRowHeight);
            row->setObjectName(QStringLiteral("paymentRow%1").arg(r));
            // The order must follow kColumns, since both are read with the same index. The empty
            // entry holds the status column's place and is not drawn.
            const QString texts[] = {record.paymentNo, record.amountText, record.gateway, QString(), record.dateText};
            for (int i = 0; i < 5; ++i) {
                QWidget *cell;
                if (i == kStatusColumn) {
                    cell = new QWidget();
                    auto *centre = new QHBoxLayout(cell);
                    centre->setContentsMargins(0, 0, 0, 0);
                    auto *badge = new PanelInlineBadge(record.statusLabel, paymentStatusStyle(record.statusKey));
                    badge->setObjectName(QStringLiteral("paymentStatus"));
                    centre->addWidget(badge, 0, Qt::AlignCenter);
                    // The same policy as the text cells, so that a long status label cannot widen
                    // its column in one row only.
                    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                } else {
                    cell =
                        new PaymentTableTextCell(texts[i], false, kColumns[i].leftToRight,
                                                 AppTheme::font(14, i == 1 ? 700 : 500), argb(AppTheme::Colors::text));
                }
                row->addCell(cell, kColumns[i].flex, i == 4);
            }
            column->addWidget(row);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
        p.fillPath(shape, argb(AppTheme::Colors::panelSurface));
        p.setPen(QPen(argb(AppTheme::Colors::hairline), 1.0));
        p.drawPath(shape);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The rows are clipped to the rounded card.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 22, 22);
        // A mask belongs to one size, so it is rebuilt on each resize. It cuts the child rows too,
        // whose square corners would otherwise cover the rounded outline.
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
};

} // namespace

// Matches the key without regard to case or surrounding spaces, so " Accepted " is a success. An
// empty or unknown key falls through to the warning tone, the same as a payment not yet decided.
PanelTone paymentStatusStyle(const QString &statusKey)
{
    const QString key = statusKey.trimmed().toLower();
    if (key == QLatin1String("accepted"))
        return PanelTone::success();
    if (key == QLatin1String("rejected"))
        return PanelTone::error();
    return PanelTone::warning();
}

namespace {

// Picks out the part of the context the state works with. The constructor and setParams both use
// it, so the two paths hand over the same fields.
PaymentHistoryStateParams stateParams(const ScreenContext &context)
{
    return PaymentHistoryStateParams{context.apiBase, context.api, context.session};
}

} // namespace

// The state's parameters are read from m_context, not from params, which has been moved from by
// then; m_context must therefore be declared before m_state.
PaymentHistoryDesktopScreen::PaymentHistoryDesktopScreen(PaymentHistoryParams params, QWidget *parent)
    : QWidget(parent), m_context(std::move(params.context)),
      m_state(new PaymentHistoryDesktopScreenState(stateParams(m_context), this))
{
    m_state->setPresence(new WidgetPresence(this));
    setObjectName(QStringLiteral("paymentHistoryScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_modes = new QStackedWidget();
    layout->addWidget(m_modes);
    m_placeholder = new QWidget();
    (new QVBoxLayout(m_placeholder))->setContentsMargins(0, 0, 0, 0);
    m_modes->addWidget(m_placeholder);
    // Connected before bootstrap, so a change announced during the first load already reaches
    // render. The placeholder and its layout must exist by then, because render uses them without
    // a check.
    connect(m_state, &PaymentHistoryDesktopScreenState::changed, this, &PaymentHistoryDesktopScreen::render);
    m_state->bootstrap();
}

// Does not draw by itself: the screen is rendered again when the state emits changed. m_context is
// replaced as well because the sign-in button calls requireLogin on it.
void PaymentHistoryDesktopScreen::setParams(PaymentHistoryParams params)
{
    m_context = std::move(params.context);
    m_state->setParams(stateParams(m_context));
}

// Passes on only the distance left, and the state decides what to do with it. Until the first
// table is shown there is no list and the call does nothing.
void PaymentHistoryDesktopScreen::handleScroll()
{
    if (m_list)
        m_state->handleScroll(panelRemainingScroll(m_list->verticalScrollBar()));
}

// Builds the table page on first need and keeps it. Later renders replace only the list's content,
// so the scroll bar, its connection and the loading overlay are made once.
void PaymentHistoryDesktopScreen::ensureTable()
{
    if (m_tablePage)
        return;
    m_tablePage = new QWidget();
    auto *layout = new QVBoxLayout(m_tablePage);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new WidthFittedScrollArea();
    m_list->setObjectName(QStringLiteral("paymentList"));
    panelMakeTransparent(m_list);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { handleScroll(); });
    layout->addWidget(m_list);
    m_more = new PanelLoadingMoreOverlay(m_list);
    m_modes->addWidget(m_tablePage);
}

// The order of the cases matters. A missing session comes first, whatever the paging holds. The
// spinner needs an empty list, so loading a further page does not take the table away. The error
// test precedes the empty one, so that a failed load is not shown as an account without payments.
void PaymentHistoryDesktopScreen::render()
{
    auto *holder = m_placeholder->layout();
    // Deletes the previous placeholder view before showing the new one, so each call needs a
    // freshly built widget.
    const auto showPlaceholder = [this, holder](QWidget *view) {
        panelReplaceContent(holder, view);
        m_modes->setCurrentWidget(m_placeholder);
    };
    const auto retry = [this] { m_state->retry(); };
    const Paging::PagingState<PaymentHistoryRecord> &paging = m_state->paging();
    if (!m_state->hasSession()) {
        showPlaceholder(new StateView(StateView::Look::card, StateView::Kind::refused,
                                      {QStringLiteral("برای مشاهده سوابق پرداخت، ابتدا وارد حساب شوید."),
                                       QStringLiteral("ورود به حساب"), [this] { m_context.requireLogin(this); }}));
    } else if (paging.loading && paging.items.isEmpty()) {
        showPlaceholder(panelCentredSpinner());
    } else if (paging.errorShown()) {
        // The message is read through paging.error, so errorShown() may hold only while an error
        // is set.
        showPlaceholder(new StateView(StateView::Look::card, StateView::Kind::failed,
                                      {*paging.error, QStringLiteral("تلاش دوباره"), retry}));
    } else if (paging.items.isEmpty()) {
        showPlaceholder(new StateView(
            StateView::Look::card, StateView::Kind::empty,
            {QStringLiteral("هنوز پرداختی برای این حساب ثبت نشده است."), QStringLiteral("تلاش دوباره"), retry}));
    } else {
        ensureTable();
        // A table cut by a narrow place opens at its far end, where the date column stands whole;
        // the rows built again (a further page) keep where the user moved it.
        const int fromEnd = m_sideways ? m_sideways->distanceFromEnd() : 0;
        auto *content = new QWidget();
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto *sideways = new SidewaysScrollArea();
        sideways->setFadeColor(argb(AppTheme::Colors::panelSurface));
        sideways->setArrowCentreY(kHeaderHeight / 2);
        // From here m_sideways means the new area, which is why fromEnd was read above while it
        // still meant the old one. The first table has no old area and uses 0, the far end.
        m_sideways = sideways;
        m_sideways->setObjectName(QStringLiteral("paymentSideways"));
        m_sideways->setFrameShape(QFrame::NoFrame);
        m_sideways->setWidgetResizable(false);
        panelMakeTransparent(m_sideways);
        auto *table = new PaymentHistoryTable(paging.items);
        m_sideways->setWidget(table);
        // QScrollArea::setWidget turns the widget's background fill on, so this has to come after
        // it; otherwise the fill would show in the corners outside the rounded card.
        table->setAutoFillBackground(false);
        // The area is as tall as the whole table, which leaves vertical scrolling to m_list.
        m_sideways->setFixedHeight(table->height());
        // As wide as the place, never narrower than 980 px (then it scrolls sideways).
        m_sideways->setContentMinimumWidth(kMinTableWidth);
        column->addWidget(m_sideways);
        // Takes up the spare height, so a table with few rows stays at the top.
        column->addStretch(1);
        panelReplaceListContent(m_list, content);
        // Put back once the new area is in the list: a user who had moved 120 px from the end is
        // 120 px from it again after the next page arrives.
        m_sideways->setDistanceFromEnd(fromEnd);
        m_more->setVisible(paging.loadingMore);
        // Keeps the overlay above the content that was just put into the list.
        m_more->raise();
        m_modes->setCurrentWidget(m_tablePage);
    }
    // Emitted after every branch, once the new view is in place, so a listener can inspect the
    // finished widgets.
    Q_EMIT rendered();
}
