/*
 * Builds the archive's two bottom sheets and the coroutines that show them and await their answer.
 * A sheet closes itself through OverlayHost::closeOverlay() with a value, and the show function
 * that opened it turns that value into an index or a filter record, or into -1 or nullopt when
 * there is none. The advanced sheet keeps the live filters apart from a draft: toggles and year
 * choices write to the draft at once, while the text fields are read when apply is pressed. Its
 * year selectors open a choice sheet in turn, so one sheet can be waiting on another.
 */
#include "features/browse/views/archive_filter_sheets.h"

#include "ui/focus_ring.h"
#include "ui/key_activation.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace ArchiveSheetParts;

namespace {

constexpr QRgb kSheetFill = AppTheme::Colors::panelSurface;
constexpr QRgb kSheetBorder = AppTheme::Colors::hairline;
constexpr QRgb kFieldFill = AppTheme::Colors::panelFill;
constexpr QRgb kFieldBorder = AppTheme::withAlpha(AppTheme::Colors::veil, 0x33);
constexpr QRgb kMuted = AppTheme::Colors::textMuted;
constexpr int kSheetRadius = 22;
constexpr int kSheetMaxWidth = 680;
constexpr int kBottomMargin = 14;

// fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb would drop; the
// translucent borders and hover fills depend on it.
QColor argb(QRgb c)
{
    return QColor::fromRgba(c);
}

// A border of 0 means no outline. The half-pixel inset keeps a 1 px outline sharp and inside r.
void paintBox(QPainter &p, const QRectF &r, QRgb fill, QRgb border, qreal radius)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border ? QPen(argb(border), 1) : QPen(Qt::NoPen));
    p.setBrush(argb(fill));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The sheet's panel: rounded at the top, square at the bottom edge of the window.
void paintSheet(QWidget *sheet)
{
    QPainter p(sheet);
    p.setRenderHint(QPainter::Antialiasing);
    // The rectangle runs kSheetRadius past the bottom of the widget, so the lower corners are
    // clipped away. On a sheet 400 px high they would begin to curve at about y = 400, just out of
    // view.
    const QRectF r = QRectF(sheet->rect()).adjusted(0.5, 0.5, -0.5, kSheetRadius);
    p.setPen(QPen(argb(kSheetBorder), 1));
    p.setBrush(argb(kSheetFill));
    p.drawRoundedRect(r, kSheetRadius, kSheetRadius);
}

QLabel *sheetTitle(const QString &text, QWidget *parent)
{
    QLabel *title = makeTextBlock(text, AppTheme::font(AppTheme::TextRole::titleMedium, 18, 700),
                                  AppTheme::color(AppTheme::Colors::text), parent);
    title->setObjectName(QStringLiteral("archiveSheetTitle"));
    // One line keeps the title within the 28 px that ArchiveChoiceSheet::sizeHint() counts for it.
    title->setWordWrap(false);
    return title;
}

// A bottom sheet at most kSheetMaxWidth wide, kBottomMargin above the window's edge, and at most
// the share of the window's height given.
OverlayOptions sheetOptions(double maxHeightShare)
{
    OverlayOptions o = OverlayOptions::bottomSheet(kSheetMaxWidth);
    // The share is captured by value because the host calls this after sheetOptions() has
    // returned. For an area of 1000 x 800 at the origin and a share of 0.7, the width is 680, the
    // left edge 160 and the height at most 560 - 14 = 546. An area 400 wide gives a sheet of 376,
    // with 12 px free on each side.
    o.geometry = [maxHeightShare](const QRect &area, const QSize &hint) {
        const int w = qMin(area.width() - 24, kSheetMaxWidth);
        const int h = qMin(hint.height(), int(area.height() * maxHeightShare) - kBottomMargin);
        // QRect::bottom() is the last row inside the area, one less than top plus height, hence
        // the + 1. In the same example the top is 799 - 14 - 546 + 1 = 240, and the sheet ends 14
        // px above the edge.
        return QRect(area.left() + (area.width() - w) / 2, area.bottom() - kBottomMargin - h + 1, w, h);
    };
    return o;
}

// One entry of a choice sheet.
class ChoiceEntry final : public QAbstractButton
{
public:
    ChoiceEntry(const QString &label, bool current, QWidget *parent) : QAbstractButton(parent), m_current(current)
    {
        KeyActivation::pressOnReturn(this);
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFont(AppTheme::font(AppTheme::TextRole::bodyLarge, 15, m_current ? 700 : 500));
        // The 6 px taken off here come back as the list's spacing, so entries repeat every
        // kEntryHeight pixels, as the sheet's sizeHint() assumes.
        setFixedHeight(ArchiveChoiceSheet::kEntryHeight - 6);
        // Makes Qt repaint the entry when the pointer enters or leaves, which the underMouse()
        // test in paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The current entry keeps its fill under the pointer; the faint hover fill is for the
        // others.
        if (m_current)
            paintBox(p, rect(), AppTheme::Colors::primary, 0, 12);
        else if (underMouse())
            paintBox(p, rect(), AppTheme::withAlpha(AppTheme::Colors::veil, 0x14), 0, 12);
        p.setPen(m_current ? argb(AppTheme::Colors::onPrimary) : argb(AppTheme::Colors::text));
        p.setFont(font());
        Rtl::drawRightToLeftText(p, rect().adjusted(16, 0, -16, 0), Rtl::alignRight | Qt::AlignVCenter, text());
    }

private:
    bool m_current;
};

} // namespace

namespace ArchiveSheetParts {

SheetButton::SheetButton(Kind kind, const QString &label, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
{
    KeyActivation::pressOnReturn(this);
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, kind == Kind::primary ? 700 : 600));
    setFixedHeight(42);
}

QSize SheetButton::sizeHint() const
{
    // Leaves 20 px on each side of the label. In the advanced sheet the row stretches both
    // buttons, so this acts as a starting width.
    return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 40, 42);
}

void SheetButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool primary = m_kind == Kind::primary;
    // The primary button darkens while held down and has no outline; the secondary one keeps the
    // same fill and a translucent red outline.
    paintBox(p, rect(),
             primary ? (isDown() ? AppTheme::Colors::primaryDown : AppTheme::Colors::primary)
                     : AppTheme::Colors::dangerFill,
             primary ? 0 : AppTheme::withAlpha(AppTheme::Colors::danger, 0x55), 12);
    p.setPen(primary ? argb(AppTheme::Colors::onPrimary) : argb(AppTheme::Colors::statusError));
    p.setFont(font());
    Rtl::drawRightToLeftText(p, rect(), Qt::AlignCenter, text());
    FocusRing::paintIfShown(p, this, 12);
}

ToggleChip::ToggleChip(const QString &label, bool value, QWidget *parent) : QAbstractButton(parent)
{
    KeyActivation::pressOnReturn(this);
    setText(label);
    setCheckable(true);
    // Set before the owner can connect to toggled(), so the starting value is not reported as a
    // change.
    setChecked(value);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 14, 600));
    setFixedHeight(42);
}

QSize ToggleChip::sizeHint() const
{
    return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 36, 42);
}

void ToggleChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The radius of 21 is half the fixed height of 42, which makes the ends round.
    if (isChecked())
        paintBox(p, rect(), AppTheme::Colors::primary, 0, 21);
    else
        paintBox(p, rect(), kFieldFill, kFieldBorder, 21);
    p.setPen(isChecked() ? argb(AppTheme::Colors::onPrimary) : argb(AppTheme::Colors::text));
    p.setFont(font());
    Rtl::drawRightToLeftText(p, rect(), Qt::AlignCenter, text());
    FocusRing::paintIfShown(p, this, height() / 2.0);
}

SheetSelector::SheetSelector(const QString &caption, QWidget *parent) : QAbstractButton(parent), m_caption(caption)
{
    KeyActivation::pressOnReturn(this);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(46);
    setAccessibleName(m_caption);
}

// A screen reader hears the caption and the value chosen, as the selector shows them.
void SheetSelector::setValue(const QString &value)
{
    m_value = value;
    // Without a value the caption stands alone, so no separator is left trailing.
    setAccessibleName(value.isEmpty() ? m_caption : m_caption + QStringLiteral("، ") + value);
    update();
}

QSize SheetSelector::sizeHint() const
{
    // The width does not depend on the value, so choosing another year does not shift the row.
    return QSize(160, 46);
}

void SheetSelector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBox(p, rect(), kFieldFill, underMouse() ? AppTheme::withAlpha(AppTheme::Colors::veil, 0x66) : kFieldBorder,
             12);
    // Of the 46 px, 4 are left free at the top and bottom. The caption takes the next 16, from y =
    // 4 to 20, and the value the remaining 22, from 20 to 42.
    const QRect inner = rect().adjusted(14, 4, -14, -4);
    p.setFont(AppTheme::font(AppTheme::TextRole::labelSmall, 11, 500));
    p.setPen(argb(kMuted));
    Rtl::drawRightToLeftText(p, QRect(inner.left(), inner.top(), inner.width(), 16), Rtl::alignRight | Qt::AlignVCenter,
                             m_caption);
    p.setFont(AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 600));
    p.setPen(argb(AppTheme::Colors::text));
    Rtl::drawRightToLeftText(p, QRect(inner.left(), inner.top() + 16, inner.width(), inner.height() - 16),
                             Rtl::alignRight | Qt::AlignVCenter, m_value);
    FocusRing::paintIfShown(p, this, 12);
}

QLineEdit *makeSheetInput(const QString &text, const QString &hint, QWidget *parent)
{
    auto *input = new QLineEdit(text, parent);
    input->setPlaceholderText(hint);
    // The field has no label beside it, so the hint also serves as its name for a screen reader,
    // even once text hides the placeholder.
    input->setAccessibleName(hint);
    input->setLayoutDirection(Qt::RightToLeft);
    input->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    input->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 400));
    input->setMinimumHeight(46);
    // The colours repeat those paintBox() gives the selectors, so the fields match: the border's
    // 0.2 opacity equals the 0x33 of kFieldBorder, as 51 / 255 = 0.2.
    input->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 12px; padding: 0 14px; }"
                       " QLineEdit:focus { border-color: %4; }")
            .arg(AppTheme::cssColor(AppTheme::Colors::panelFill), AppTheme::cssColor(AppTheme::Colors::text),
                 AppTheme::cssColor(AppTheme::Colors::veil, 0.2), AppTheme::cssColor(AppTheme::Colors::primary)));
    return input;
}

} // namespace ArchiveSheetParts

// A null current is a real state, meaning that no value is set, and can match an option of its
// own. The options are read only here; the sheet keeps just their count for sizeHint().
ArchiveChoiceSheet::ArchiveChoiceSheet(const QString &title, const QList<ArchiveChoiceOption> &options,
                                       const std::optional<QString> &current, QWidget *parent)
    : QWidget(parent), m_entries(int(options.size()))
{
    setObjectName(QStringLiteral("archiveChoiceSheet"));
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(sheetTitle(title, this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("archiveChoiceList"));
    // Its entries are the stops on the Tab road, not the list.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *list = new QWidget(scroll);
    auto *entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(6);
    for (qsizetype i = 0; i < options.size(); ++i) {
        // Both sides are optionals, and two empty ones compare equal. An option without a value is
        // therefore the marked one when current is null, while an empty string would not match it.
        auto *entry = new ChoiceEntry(options.at(i).label, options.at(i).value == current, list);
        entry->setObjectName(QStringLiteral("archiveChoice%1").arg(i));
        // The answer is the position in the options list, so the caller must look it up in the
        // same list it passed in.
        connect(entry, &QAbstractButton::clicked, this, [this, i] { OverlayHost::closeOverlay(this, int(i)); });
        entries->addWidget(entry);
    }
    // Takes up spare height, so a short list stays at the top with its entries together.
    entries->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

QSize ArchiveChoiceSheet::sizeHint() const
{
    // Top margin, title, spacing, entries and bottom margin. Ten entries give 76 + 460 = 536,
    // which fits the 546 allowed in a window 800 high; eleven give 582, so the sheet is cut to 546
    // and the list scrolls.
    return QSize(kSheetMaxWidth, 18 + 28 + 12 + m_entries * kEntryHeight + 18);
}

void ArchiveChoiceSheet::paintEvent(QPaintEvent *)
{
    paintSheet(this);
}

// The draft is built from m_live, not from live, which has already been moved from. This depends
// on m_live being declared before m_draft in the class.
ArchiveAdvancedSheet::ArchiveAdvancedSheet(ExploreFilters live, QList<ArchiveChoiceOption> years, QWidget *parent)
    : QWidget(parent), m_live(std::move(live)), m_years(std::move(years)), m_draft(ArchiveAdvancedDraft::from(m_live))
{
    setObjectName(QStringLiteral("archiveAdvancedSheet"));
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, kBottomMargin + 4);
    column->setSpacing(12);
    column->addWidget(sheetTitle(QStringLiteral("فیلتر پیشرفته"), this));

    m_str = makeSheetInput(m_draft.str, QStringLiteral("جستجوی عنوان"), this);
    m_str->setObjectName(QStringLiteral("archiveAdvancedStr"));
    m_actor = makeSheetInput(m_draft.actor, QStringLiteral("نام بازیگر (اختیاری)"), this);
    m_actor->setObjectName(QStringLiteral("archiveAdvancedActor"));
    m_director = makeSheetInput(m_draft.director, QStringLiteral("نام کارگردان (اختیاری)"), this);
    m_director->setObjectName(QStringLiteral("archiveAdvancedDirector"));
    column->addWidget(m_str);
    column->addWidget(m_actor);
    column->addWidget(m_director);

    // Equal stretch gives both widgets half of the row. The sheet runs right to left, so the first
    // one stands on the right.
    const auto pair = [column](QWidget *first, QWidget *second) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(first, 1);
        row->addWidget(second, 1);
        column->addLayout(row);
    };
    m_from = new SheetSelector(QStringLiteral("از سال"), this);
    m_from->setObjectName(QStringLiteral("archiveAdvancedFrom"));
    m_to = new SheetSelector(QStringLiteral("تا سال"), this);
    m_to->setObjectName(QStringLiteral("archiveAdvancedTo"));
    pair(m_from, m_to);
    // A click handler cannot await, so the coroutine is handed to Detached::run() with the sheet
    // as its context.
    connect(m_from, &QAbstractButton::clicked, this, [this] { Detached::run(this, pickYear(true)); });
    connect(m_to, &QAbstractButton::clicked, this, [this] { Detached::run(this, pickYear(false)); });

    m_dubbed = new ToggleChip(QStringLiteral("فقط دوبله"), m_draft.dubbed, this);
    m_dubbed->setObjectName(QStringLiteral("archiveAdvancedDubbed"));
    m_k4 = new ToggleChip(QStringLiteral("فقط 4K"), m_draft.k4, this);
    m_k4->setObjectName(QStringLiteral("archiveAdvancedK4"));
    pair(m_dubbed, m_k4);
    // refresh() also sets these chips from the draft. toggled() is sent only on a real change and
    // writes the same value back, so the two do not loop.
    connect(m_dubbed, &QAbstractButton::toggled, this, [this](bool on) { m_draft.dubbed = on; });
    connect(m_k4, &QAbstractButton::toggled, this, [this](bool on) { m_draft.k4 = on; });

    auto *clear = new SheetButton(SheetButton::Kind::secondary, QStringLiteral("پاکسازی"), this);
    clear->setObjectName(QStringLiteral("archiveAdvancedClear"));
    auto *apply = new SheetButton(SheetButton::Kind::primary, QStringLiteral("اعمال فیلتر"), this);
    apply->setObjectName(QStringLiteral("archiveAdvancedApply"));
    pair(clear, apply);
    // Clearing starts from the live filters and ignores what was edited in the draft. It closes
    // the sheet with that record instead of emptying the fields.
    connect(clear, &QAbstractButton::clicked, this, [this] { finish(ArchiveAdvancedDraft::cleared(m_live)); });
    // Typed text reaches the draft only here, so draft() still returns the old strings while the
    // user types. The copy must come before appliedTo(), or the edits would be missing from the
    // record.
    connect(apply, &QAbstractButton::clicked, this, [this] {
        m_draft.str = m_str->text();
        m_draft.actor = m_actor->text();
        m_draft.director = m_director->text();
        finish(m_draft.appliedTo(m_live));
    });
    // Runs last because it writes to the selectors and both toggles, which must exist by then.
    refresh();
}

QSize ArchiveAdvancedSheet::sizeHint() const
{
    // The height follows the layout's contents. The width is the upper limit, which sheetOptions()
    // narrows in a small window.
    return QSize(kSheetMaxWidth, layout()->sizeHint().height());
}

void ArchiveAdvancedSheet::paintEvent(QPaintEvent *)
{
    paintSheet(this);
}

// Copies the draft's years and toggles to the controls; an empty year means no limit and reads as
// the word for all. The text fields are left out, since the draft does not hold what has been
// typed and writing it back would lose that text.
void ArchiveAdvancedSheet::refresh()
{
    const QString all = QStringLiteral("همه");
    m_from->setValue(m_draft.minYear.isEmpty() ? all : m_draft.minYear);
    m_to->setValue(m_draft.maxYear.isEmpty() ? all : m_draft.maxYear);
    m_dubbed->setChecked(m_draft.dubbed);
    m_k4->setChecked(m_draft.k4);
}

QCoro::Task<> ArchiveAdvancedSheet::pickYear(bool start)
{
    // The sheet may go away while the year list is open, and the code after the await uses its
    // members. The await therefore goes through this guard, which is tied to the sheet.
    const Guarded guard(this);
    const QString working = start ? m_draft.minYear : m_draft.maxYear;
    // The draft stores no limit as an empty string, but the options use an empty optional. Without
    // this step the entry for no limit would not be marked as current.
    const std::optional<QString> current = working.isEmpty() ? std::nullopt : std::optional<QString>(working);
    const QString title = start ? QStringLiteral("انتخاب سال شروع") : QStringLiteral("انتخاب سال پایان");
    const auto chosen = co_await guard(showArchiveChoiceSheet(this, title, m_years, current));
    // A dismissed list answers -1, which must leave the draft as it was. The upper bound protects
    // the lookup in m_years below.
    if (!chosen || *chosen < 0 || *chosen >= m_years.size())
        co_return;
    // The way back: an option without a value becomes an empty string, which lifts the limit at
    // this end.
    const QString year = m_years.at(*chosen).value.value_or(QString());
    (start ? m_draft.minYear : m_draft.maxYear) = year;
    // The range is put in order before refresh(), so the selectors show the years the draft ends
    // up with.
    m_draft.normalizeRange();
    refresh();
}

// Both buttons end here. The record travels in a QVariant, which works because the header declares
// ExploreFilters as a metatype, and showArchiveAdvancedSheet() unpacks it.
void ArchiveAdvancedSheet::finish(const ExploreFilters &record)
{
    OverlayHost::closeOverlay(this, QVariant::fromValue(record));
}

QCoro::Task<int> showArchiveChoiceSheet(QWidget *context, QString title, QList<ArchiveChoiceOption> options,
                                        std::optional<QString> current)
{
    OverlayHost *host = OverlayHost::of(context);
    // With no host there is nowhere to show the sheet, and the caller gets the same answer as for
    // a dismissal.
    if (!host)
        co_return -1;
    auto *sheet = new ArchiveChoiceSheet(title, options, current);
    const ResultCompletion answer = host->open(sheet, sheetOptions(0.7));
    const QVariant chosen = co_await answer;
    // Validity has to be tested first: an invalid QVariant converts to 0, which would read as a
    // choice of the first entry.
    co_return chosen.isValid() ? chosen.toInt() : -1;
}

QCoro::Task<std::optional<ExploreFilters>> showArchiveAdvancedSheet(QWidget *context, ExploreFilters live,
                                                                    QList<ArchiveChoiceOption> years)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    auto *sheet = new ArchiveAdvancedSheet(std::move(live), std::move(years));
    // A share of 1.0 lets the sheet use the full height of the window less the bottom margin,
    // since its form does not scroll.
    const ResultCompletion answer = host->open(sheet, sheetOptions(1.0));
    const QVariant record = co_await answer;
    // A dismissal carries no record. Without this test value() would return a default-built one,
    // and the caller would take it for a real answer and replace its filters.
    if (!record.canConvert<ExploreFilters>())
        co_return std::nullopt;
    co_return record.value<ExploreFilters>();
}
