/*
 * Draws the archive's two rows of filter chips and passes clicks on to handlers that the owner
 * assigns. After construction, state comes in through setModel(), which gives the chips labels and
 * flags by way of setLook(). That call picks target colours and runs a blend from 0 to 1, which
 * paintEvent() reads to mix the old colours with the new. A click changes no flag here, so a chip
 * shows a new state once the owner calls setModel() again. The rows are scroll areas whose layouts
 * end in a stretch, and chips are inserted before it by index.
 */
#include "features/browse/views/archive_filter_bar.h"

#include "ui/focus_ring.h"
#include "ui/key_activation.h"

#include "ui/theme/app_theme.h"
#include "ui/motion.h"
#include "ui/rtl.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Blends each channel linearly, alpha included: t = 0 gives a and t = 1 gives b. Going from 10 to
// 20 at t = 0.25 is 12.5, which rounds to 13.
QColor mix(const QColor &a, const QColor &b, double t)
{
    const auto ch = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}

// A row that a vertical wheel moves sideways.
class ChipRowArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        QScrollBar *bar = horizontalScrollBar();
        const QPoint d = event->angleDelta();
        // A sideways delta wins, so a touchpad swipe along the row keeps its own direction.
        const int delta = d.x() != 0 ? d.x() : d.y();
        // When the chips fit, the event stays unaccepted and Qt can offer it to the parent widget.
        if (bar->maximum() <= 0 || delta == 0) {
            event->ignore();
            return;
        }
        // Turning the wheel down gives a negative delta, so subtracting moves the row to the
        // right: -120 takes the value from 50 to 170. The bar clamps to its range, and at either
        // end the event is still accepted, so the parent does not start scrolling.
        bar->setValue(bar->value() - delta);
        event->accept();
    }
};

} // namespace

// The blend starts settled at 1.0, but the colours stay unset until the first setLook(), so that
// call has to come before the chip is painted.
ArchiveFilterChip::ArchiveFilterChip(QWidget *parent)
    : QAbstractButton(parent),
      m_blend(new Motion::Tween(1.0, std::chrono::milliseconds(kColourMs), Motion::easeOutCubic(), this))
{
    KeyActivation::pressOnReturn(this);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::font(AppTheme::TextRole::labelSmall, 12, 500));
    setFixedHeight(kHeight);
    // The labels are Persian: each chip reads right to left inside its left-to-right row.
    Rtl::forceRightToLeft(this);
    connect(m_blend, &Motion::Tween::valueChanged, this, [this] { update(); });
}

ArchiveFilterChip::~ArchiveFilterChip() = default;

// The order of the tests settles overlapping flags: setModel() passes selected and emphasised both
// true for a chosen option, and the selected colours win.
ArchiveFilterChip::Colours ArchiveFilterChip::target() const
{
    if (m_danger)
        return {QColor::fromRgba(AppTheme::Colors::dangerFill),
                QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::danger, 0x55)),
                QColor::fromRgba(AppTheme::Colors::statusError)};
    if (m_selected)
        return {QColor::fromRgba(AppTheme::Colors::primary), QColor::fromRgba(AppTheme::Colors::primary),
                QColor::fromRgba(AppTheme::Colors::pageBackground)};
    if (m_emphasised)
        return {QColor::fromRgba(AppTheme::Colors::filterChipActiveFill),
                QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::veil, 0x52)),
                QColor::fromRgba(AppTheme::Colors::text)};
    return {QColor::fromRgba(AppTheme::Colors::raisedPanel), QColor::fromRgba(AppTheme::Colors::hairline),
            QColor::fromRgba(AppTheme::Colors::filterChipText)};
}

void ArchiveFilterChip::setLook(const QString &label, bool selected, bool emphasised, bool danger)
{
    // The label is left out of this test, so a new text alone does not restart the colour blend.
    const bool looksChanged = !m_shown || selected != m_selected || emphasised != m_emphasised || danger != m_danger;
    if (label != text()) {
        setText(label);
        // sizeHint() measures the label, so the row must lay the chip out again.
        updateGeometry();
    }
    if (!looksChanged)
        return;
    // The colours on screen are worked out before the flags and m_to are overwritten. A change
    // that arrives halfway through a blend then goes on from the halfway colour instead of
    // jumping.
    const double t = m_blend->value();
    const Colours now{mix(m_from.fill, m_to.fill, t), mix(m_from.border, m_to.border, t),
                      mix(m_from.text, m_to.text, t)};
    m_selected = selected;
    m_emphasised = emphasised;
    m_danger = danger;
    m_to = target();
    // The first look has nothing to blend from, so both ends get the same colours and it appears
    // at once.
    if (!m_shown) {
        m_shown = true;
        m_from = m_to;
        m_blend->jump(1.0);
    } else {
        m_from = now;
        m_blend->jump(0.0);
        m_blend->set(1.0);
    }
    update();
}

// A label 60 px wide gives a chip of 60 + 2 * 14 = 88 px.
QSize ArchiveFilterChip::sizeHint() const
{
    return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 2 * kSidePadding, kHeight);
}

void ArchiveFilterChip::paintEvent(QPaintEvent *)
{
    const double t = m_blend->value();
    QColor fill = mix(m_from.fill, m_to.fill, t);
    if (underMouse() && !m_selected)
        fill = fill.lighter(125);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(mix(m_from.border, m_to.border, t), 1));
    p.setBrush(fill);
    // The half-pixel inset puts the 1 px border on whole pixels inside the widget. At a height of
    // 36 the outline is 35 high, and the radius of 17.5 makes the ends full half circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(mix(m_from.text, m_to.text, t));
    p.setFont(font());
    Rtl::drawRightToLeftText(p, rect(), Qt::AlignCenter, text());
    FocusRing::paintIfShown(p, this, height() / 2.0);
}

ArchiveFilterBar::ArchiveFilterBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("archiveFilterBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 4);
    column->setSpacing(8);
    QScrollArea *taxonomy = makeRow(QStringLiteral("archiveTaxonomyRow"), &m_taxonomyLayout);
    m_taxonomyContent = taxonomy->widget();
    QScrollArea *quick = makeRow(QStringLiteral("archiveQuickRow"), &m_quickLayout);
    column->addWidget(taxonomy);
    column->addWidget(quick);

    // The handler is looked up at click time, so the owner may assign it after construction or
    // leave it empty.
    m_section = makeChip(QStringLiteral("archiveSectionChip"), m_taxonomyContent, [this] {
        if (onSectionChip)
            onSectionChip();
    });
    m_taxonomyLayout->insertWidget(0, m_section);

    QWidget *quickContent = quick->widget();
    // Takes the address of the handler member, not its present value, since it is still empty
    // here. The copy made before the call keeps the running function alive even if the handler
    // assigns a new one to the member.
    const auto call = [](const std::function<void()> *handler) {
        return [handler] {
            if (*handler) {
                auto h = *handler;
                h();
            }
        };
    };
    m_sort = makeChip(QStringLiteral("archiveSortChip"), quickContent, call(&onSort));
    m_rating = makeChip(QStringLiteral("archiveRatingChip"), quickContent, call(&onRating));
    m_advanced = makeChip(QStringLiteral("archiveAdvancedChip"), quickContent, call(&onAdvanced));
    m_advanced->setLook(QStringLiteral("فیلتر پیشرفته"), false, false, false);
    m_clearAll = makeChip(QStringLiteral("archiveClearAllChip"), quickContent, call(&onClearAll));
    // This look stays for good: setModel() only shows or hides the chip.
    m_clearAll->setLook(QStringLiteral("حذف همه فیلترها"), false, false, true);
    m_clearAll->hide();
    // The chips take indexes 0 to 3, which leaves the row's stretch last.
    int at = 0;
    for (ArchiveFilterChip *chip : {m_sort, m_rating, m_advanced, m_clearAll})
        m_quickLayout->insertWidget(at++, chip);
}

QScrollArea *ArchiveFilterBar::makeRow(const QString &name, QHBoxLayout **layout)
{
    auto *area = new ChipRowArea(this);
    area->setObjectName(name);
    // Tab goes to the chips, not to the row that holds them (a click still lets its keys scroll it).
    area->setFocusPolicy(Qt::ClickFocus);
    area->setFrameShape(QFrame::NoFrame);
    // The content grows to the full width of the row, which gives the stretch room to push the
    // chips left.
    area->setWidgetResizable(true);
    // The hidden bar still keeps its range and value, which the wheel handler uses to scroll.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The 2 extra pixels match the 1 px margins above and below the chips.
    area->setFixedHeight(ArchiveFilterChip::kHeight + 2);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Laid out from the left edge, whatever the window's direction.
    Rtl::forceLeftToRight(area);
    auto *content = new QWidget(area);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(12, 1, 12, 1);
    row->setSpacing(8);
    row->addStretch(1);
    area->setWidget(content);
    *layout = row;
    return area;
}

// The chip belongs to the parent given, and the caller puts it in a layout. The tap is called
// unchecked, so it must not be empty.
ArchiveFilterChip *ArchiveFilterBar::makeChip(const QString &name, QWidget *parent, std::function<void()> tap)
{
    auto *chip = new ArchiveFilterChip(parent);
    chip->setObjectName(name);
    connect(chip, &QAbstractButton::clicked, this, [tap = std::move(tap)] { tap(); });
    return chip;
}

void ArchiveFilterBar::setModel(const ArchiveFilterBarModel &model)
{
    m_section->setLook(QStringLiteral("نوع: ") + model.sectionLabel, false, true, false);
    // Chips are kept while the labels stay the same, so a change of selection can blend. New chips
    // would show their first look without a transition.
    if (model.optionLabels != m_optionLabels) {
        qDeleteAll(m_options);
        m_options.clear();
        m_optionLabels = model.optionLabels;
        for (qsizetype i = 0; i < m_optionLabels.size(); ++i) {
            const int index = int(i);
            ArchiveFilterChip *chip =
                makeChip(QStringLiteral("archiveOptionChip%1").arg(i), m_taxonomyContent, [this, index] {
                    if (onOption) {
                        auto h = onOption;
                        h(index);
                    }
                });
            // The section chip holds index 0, so option 0 goes to index 1.
            m_taxonomyLayout->insertWidget(int(i) + 1, chip);
            m_options.append(chip);
        }
    }
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        // value() gives false past the end: with five labels and three flags, the last two chips
        // are unselected.
        const bool selected = model.optionSelected.value(i);
        m_options.at(i)->setLook(m_optionLabels.at(i), selected, selected, false);
    }
    // The escape is a zero-width non-joiner, which keeps the letters on both sides from joining
    // without showing a space.
    m_sort->setLook(QStringLiteral("مرتب\u200Cسازی: ") + model.sortLabel, model.sortSelected, model.sortSelected,
                    false);
    m_rating->setLook(QStringLiteral("امتیاز IMDb: ") + model.ratingLabel, model.ratingSelected, model.ratingSelected,
                      false);
    m_advanced->setLook(QStringLiteral("فیلتر پیشرفته"), model.advancedSelected, model.advancedSelected, false);
    m_clearAll->setVisible(model.showClearAll);
}
