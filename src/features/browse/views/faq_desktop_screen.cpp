/*
 * Shows questions as cards in a centred, scrolling column, each opening its answer on a click. A
 * click does not open the card itself: it toggles the question in the state, whose changed signal
 * runs rebuild(), and syncCards() then passes the open or closed state to the cards. Each card
 * animates its own answer from there. Cards are made anew only when the state's entries revision
 * changes, so a toggle leaves them and their running animations alone.
 */
#include "features/browse/views/faq_desktop_screen.h"
#include "ui/browse_controls.h"
#include "ui/browse_painted.h"
#include "ui/browse_page.h"

#include "ui/accessibility.h"
#include "ui/theme/app_theme.h"
#include "ui/elided_text.h"
#include "ui/motion.h"
#include "ui/rtl.h"
#include "ui/width_fitted_scroll_area.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// One tween of this length drives both the opacity and the height of an answer, which keeps the
// two in step.
constexpr std::chrono::milliseconds kFade{180};

// One question: a click opens or closes its answer.
class FaqCard final : public BrowseParts::TapCard
{
public:
    // A card starts closed, with its answer hidden and fully transparent; syncCards() opens it
    // afterwards if the state says so.
    FaqCard(const FaqEntry &entry, std::function<void()> onTap, QWidget *parent = nullptr)
        : TapCard(std::move(onTap), {}, parent)
    {
        setObjectName(QStringLiteral("faqCard"));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the card when the pointer enters or leaves, which paintEvent() needs
        // because it reads underMouse().
        setAttribute(Qt::WA_Hover);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 16, 20, 16);
        layout->setSpacing(10);
        auto *row = new QHBoxLayout();
        row->setSpacing(12);
        // A blank question gets a fallback title for display only. The state is still asked with
        // the entry's own text.
        const QString question =
            entry.question.trimmed().isEmpty() ? QStringLiteral("بدون عنوان") : entry.question.trimmed();
        m_question = new ElidedText(question, 2);
        m_question->setObjectName(QStringLiteral("faqQuestion"));
        m_question->setFont(AppTheme::font(AppTheme::TextRole::titleSmall, 16, 700));
        m_question->setColor(BrowseParts::color(AppTheme::Colors::text));
        // Each question and answer keeps its own direction: a cut Latin question ends in the ellipsis.
        m_question->setTextDirection(Qt::LayoutDirectionAuto);
        // The accessible name carries the whole question, even where the card shows it cut to two
        // lines.
        setAccessibleName(question);
        Accessibility::setExpanded(this, false);
        row->addWidget(m_question, 1, Qt::AlignTop);
        m_arrow = new QWidget();
        m_arrow->setFixedSize(22, 22);
        // The arrow is a plain widget with no paint code of its own; eventFilter() draws it.
        m_arrow->installEventFilter(this);
        row->addWidget(m_arrow, 0, Qt::AlignTop);
        layout->addLayout(row);
        m_answer = new ElidedText(entry.answer.trimmed(), 0);
        m_answer->setObjectName(QStringLiteral("faqAnswer"));
        m_answer->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 400));
        m_answer->setColor(BrowseParts::color(AppTheme::Colors::textMuted));
        m_answer->setTextDirection(Qt::LayoutDirectionAuto);
        // A hidden widget takes no room in the layout, so a closed card is only as tall as its
        // question.
        m_answer->hide();
        m_fade = new QGraphicsOpacityEffect(m_answer);
        m_fade->setOpacity(0);
        m_answer->setGraphicsEffect(m_fade);
        layout->addWidget(m_answer);
        m_reveal = new Motion::Tween(0.0, kFade, Motion::easeInOutCubic(), this);
        connect(m_reveal, &Motion::Tween::valueChanged, this, [this] { applyReveal(); });
        // The end of the tween is applied as well, so the height cap and visibility settle once it
        // stops. A repeated call does no harm, since applyReveal() works only from the present
        // value.
        connect(m_reveal, &Motion::Tween::finished, this, [this] { applyReveal(); });
    }

    // Opening and closing cross-fade the answer while the card's height follows it.
    void setExpanded(bool expanded)
    {
        // syncCards() calls this for the cards on each change of the list, so a card whose state
        // is the same must not start its animation again.
        if (expanded == m_expanded)
            return;
        m_expanded = expanded;
        Accessibility::setExpanded(this, expanded);
        m_question->setMaxLines(expanded ? 10 : 2);
        m_arrow->update();
        // The answer is shown first and capped right after: from rest the tween is still at 0, and
        // applyReveal() sets a maximum height of 0. Without that call before the tween starts, the
        // answer could appear at full height for a moment. m_expanded must already be set, or
        // applyReveal() would hide the answer again.
        if (expanded)
            m_answer->show();
        applyReveal();
        m_reveal->set(expanded ? 1.0 : 0.0);
    }
    bool expanded() const { return m_expanded; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_arrow && event->type() == QEvent::Paint) {
            QPainter p(m_arrow);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(
                QPen(BrowseParts::color(AppTheme::Colors::primary), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // y grows downwards. Closed, d = 3 draws (5, 8), (11, 14), (17, 8), which points down;
            // open, d = -3 draws (5, 14), (11, 8), (17, 14), which points up.
            const double c = 11, d = m_expanded ? -3 : 3;
            QPainterPath chevron;
            chevron.moveTo(c - 6, c - d);
            chevron.lineTo(c, c + d);
            chevron.lineTo(c + 6, c - d);
            p.drawPath(chevron);
            // True ends the handling here, so the arrow's own paint event does not run after the
            // drawing.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hovered = underMouse();
        p.setPen(QPen(m_expanded ? BrowseParts::withOpacity(AppTheme::Colors::primary, 0.45)
                                 : AppTheme::color(AppTheme::Colors::veil, hovered ? 40 : 22),
                      1));
        p.setBrush(BrowseParts::color(hovered ? AppTheme::Colors::panelSurfaceHover : AppTheme::Colors::panelSurface));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    void applyReveal()
    {
        const double t = std::clamp(m_reveal->value(), 0.0, 1.0);
        m_fade->setOpacity(t);
        // At rest the cap is lifted, so an open answer can grow when a narrower card wraps it onto
        // more lines. A value of 0 counts as rest only for a closed card; for an open one it is
        // the first step of opening.
        if (t >= 1.0 || (t <= 0.0 && !m_expanded)) {
            m_answer->setMaximumHeight(QWIDGETSIZE_MAX);
            m_answer->setVisible(t >= 1.0);
            return;
        }
        const QMargins margins = layout()->contentsMargins();
        // The answer's full height is measured at the width inside the card's margins, 600 for a
        // card of 640. The minimum of 1 covers a card that has no width yet.
        const int full = m_answer->heightForWidth(std::max(1, width() - margins.left() - margins.right()));
        // With a full height of 120, a value of 0.25 allows 30 pixels; the card's height follows
        // through its layout.
        m_answer->setMaximumHeight(int(std::lround(t * full)));
    }

    ElidedText *m_question;
    ElidedText *m_answer;
    QWidget *m_arrow;
    QGraphicsOpacityEffect *m_fade;
    Motion::Tween *m_reveal;
    bool m_expanded = false;
};

} // namespace

int FaqDesktopScreen::columnWidth(int availableWidth)
{
    return BrowseParts::centredColumnWidth(availableWidth);
}

// The context is left unnamed because nothing here uses it: the state gets its inputs from
// setContext().
FaqDesktopScreen::FaqDesktopScreen(ScreenContext, QString title, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_state(new FaqDesktopScreenState(this))
{
    setObjectName(QStringLiteral("faq-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new WidthFittedScrollArea();
    m_list->setObjectName(QStringLiteral("faqList"));
    m_list->viewport()->setAutoFillBackground(false);
    const BrowseParts::CentredColumnPage page = BrowseParts::centredColumnPage(QStringLiteral("faqColumn"), 28, 12);
    m_column = page.column;
    QVBoxLayout *column = page.layout;
    QLabel *heading = makeTextBlock(m_title, AppTheme::font(AppTheme::TextRole::headlineMedium, 26, 700),
                                    BrowseParts::color(AppTheme::Colors::text));
    heading->setObjectName(QStringLiteral("faqHeading"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addSpacing(8);
    // The cards have a layout of their own, so rebuild() can empty it without touching the heading
    // or the stretch.
    m_cards = new QVBoxLayout();
    m_cards->setSpacing(12);
    column->addLayout(m_cards);
    // Takes up the spare height, which keeps a short list at the top.
    column->addStretch(1);
    m_list->setContent(page.content);
    m_body = new BrowseParts::StateStack(m_list);
    layout->addWidget(m_body);
    connect(m_state, &FaqDesktopScreenState::changed, this, [this] { rebuild(); });
    // No changed signal has come yet, so the state's initial view is put up by hand.
    rebuild();
}

FaqDesktopScreen::~FaqDesktopScreen() = default;

void FaqDesktopScreen::setContext(ScreenContext context, const QStringList &paths)
{
    m_state->setInputs({context.apiBase, context.api, paths});
}

void FaqDesktopScreen::rebuild()
{
    using View = FaqDesktopScreenState::View;
    const auto reload = [this] { m_state->load(); };
    switch (m_state->view()) {
    case View::spinner:
        m_body->showSpinner();
        return;
    case View::error:
        // The error is dereferenced without a check, so the state must report this view only while
        // it holds an error.
        m_body->showState(StateView::Kind::failed, m_title, *m_state->error(), QStringLiteral("تلاش دوباره"), reload);
        return;
    case View::empty:
        m_body->showState(StateView::Kind::empty, m_title, QStringLiteral("سوالی برای نمایش وجود ندارد."),
                          QStringLiteral("بارگذاری مجدد"), reload);
        return;
    case View::list:
        break;
    }
    // Opening or closing an answer keeps the cards (and their animation); new questions build them anew.
    if (m_cardsRevision != m_state->entriesRevision()) {
        m_cardsRevision = m_state->entriesRevision();
        // takeAt() hands over the layout item, and deleting that does not delete its widget, so
        // both are deleted.
        while (QLayoutItem *item = m_cards->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const FaqEntry &entry : m_state->entries()) {
            const QString question = entry.question;
            // The question text is the key for toggling, so two entries with the same question
            // open and close together.
            m_cards->addWidget(new FaqCard(entry, [this, question] { m_state->toggle(question); }));
        }
    }
    // Must follow the building above: new cards start closed, and this opens those whose question
    // is open in the state.
    syncCards();
    m_column->setFixedWidth(columnWidth(width()));
    m_body->showContent();
}

// Pairs cards and entries by position, which holds because rebuild() adds the cards in the order
// of the entries. The unchecked cast requires that m_cards holds nothing but FaqCard widgets.
void FaqDesktopScreen::syncCards()
{
    const QList<FaqEntry> &entries = m_state->entries();
    for (int i = 0; i < m_cards->count() && i < entries.size(); ++i)
        if (auto *card = static_cast<FaqCard *>(m_cards->itemAt(i)->widget()))
            card->setExpanded(m_state->isExpanded(entries[i].question));
}

void FaqDesktopScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The column has a fixed width that no layout adjusts, so it is worked out again at each
    // resize.
    m_column->setFixedWidth(columnWidth(width()));
}
