/*
 * Turns a title's download data into widgets: a row for each film file and a folding panel for
 * each season, which holds a folding panel for each quality with its episode buttons or a purchase
 * notice. The rules at the top choose texts, requests, colours and column counts without touching
 * a widget; the classes below lay these out. DownloadTab replaces its whole content when its
 * inputs change, builds list rows on demand, and a panel builds its body when it is first opened.
 * Taps travel out through the handlers, which are copied from the tab down into the rows and
 * panels; the download and purchase handlers are tested for being empty before they are called.
 */
#include "features/title/views/download_tab.h"
#include "core/json/lenient.h"

#include "core/async/guarded.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/title/views/download_method_sheet.h"
#include "ui/state_view.h"
#include "ui/elided_text.h"
#include "ui/flow_layout.h"
#include "ui/lazy_row_column.h"
#include "ui/motion.h"
#include "ui/rtl.h"
#include "core/text/digits.h"
#include "core/text/shown_text.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using DownloadLabels::DownloadRequest;
using TitleControls::alpha;

namespace DownloadTabRules {

namespace {

// Meta entries and button labels share this step, so they follow one rule for blank text and one
// length cap. Callers take an empty result as "no text" and either leave the entry out or use
// their own fallback.
OptionalText trimmedValue(const OptionalText &text)
{
    return ShownText::capped(Lenient::firstNonBlank({text}), ShownText::kNameLength);
}

void addEntry(QList<MetaEntry> &entries, const QString &key, const OptionalText &value)
{
    // An absent value adds no pair at all, which is what lets orUnknown recognise an item that has
    // nothing to show.
    if (const OptionalText v = trimmedValue(value))
        entries.append({key, *v});
}

// A file's size as sent ("1.4 GB", "850MB", a count of bytes); none when its number has a minus
// before it or is beyond kMaxFileSize.
OptionalText sizeText(const OptionalText &size)
{
    // The checks below work on a cleaned copy; what is returned is this text, with its own digits,
    // commas and unit.
    const OptionalText text = trimmedValue(size);
    if (!text)
        return std::nullopt;
    // Group 1 is a minus before the number, group 2 the number with an optional fraction. Being
    // static, the pattern is compiled once.
    static const QRegularExpression number(QStringLiteral("(-?)\\s*([0-9]+(\\.[0-9]+)?)"));
    // Commas go first, so "1,400 MB" is read as 1400 and not as 1, and Persian and Arabic digits
    // become ASCII because the pattern matches nothing else.
    const QRegularExpressionMatch m =
        number.match(Digits::toAscii(QString(*text).remove(u','), Digits::kPersianAndArabicIndic));
    // Only a number that was found can reject the text: "-3 GB" gives none, while a text without
    // digits has no match and is kept. The limit is compared with the bare number, whatever unit
    // follows it.
    if (m.hasMatch() && (!m.captured(1).isEmpty() || m.captured(2).toDouble() > kMaxFileSize))
        return std::nullopt;
    return text;
}

OptionalText encoderText(const OptionalText &encoder)
{
    // Blank text is sorted out first, so normalizeEncoderName is called only when there is a name
    // to work on.
    const OptionalText trimmed = trimmedValue(encoder);
    return trimmed ? OptionalText(DownloadLabels::normalizeEncoderName(*trimmed)) : std::nullopt;
}

QList<MetaEntry> orUnknown(QList<MetaEntry> entries)
{
    // Guarantees at least one pair, so a film row or a panel header does not end up without text.
    if (entries.isEmpty())
        entries.append({QStringLiteral("نسخه"), QStringLiteral("نامشخص")});
    return entries;
}

} // namespace

QList<MetaEntry> movieMetaEntries(const SingleMovieDownloadItem &item)
{
    // Entries are shown in the order they are added here, starting at the right edge. Each one
    // drops out by itself when its field is blank or, for the size, rejected.
    QList<MetaEntry> entries;
    addEntry(entries, QStringLiteral("نسخه"), DownloadLabels::versionTextOf(item));
    addEntry(entries, QStringLiteral("کیفیت"), item.quality);
    addEntry(entries, QStringLiteral("حجم"), sizeText(item.size));
    addEntry(entries, QStringLiteral("انکود"), encoderText(item.encoder));
    addEntry(entries, QStringLiteral("نوع زیرنویس"), item.labelSubtitle);
    return orUnknown(std::move(entries));
}

QList<MetaEntry> qualityMetaEntries(const SingleSeriesQualityItem &item)
{
    QList<MetaEntry> entries;
    addEntry(entries, QStringLiteral("نسخه"), DownloadLabels::versionTextOf(item));
    addEntry(entries, QStringLiteral("کیفیت"), item.quality);
    addEntry(entries, QStringLiteral("میانگین حجم"), sizeText(item.size));
    addEntry(entries, QStringLiteral("انکود"), encoderText(item.encoder));
    // The count is a number and skips the text step, so it needs its own test: zero or less counts
    // as not known and is left out.
    if (item.count > 0)
        entries.append({QStringLiteral("تعداد قسمت"), QString::number(item.count)});
    return orUnknown(std::move(entries));
}

QString movieButtonLabel(const SingleMovieDownloadItem &item)
{
    // A label sent with the item wins whether or not the file is accessible; access decides only
    // between the two fallbacks.
    if (const OptionalText text = trimmedValue(item.linkButtonText))
        return *text;
    return item.access ? QStringLiteral("دانلود با لینک مستقیم") : QStringLiteral("خرید اشتراک");
}

DownloadRequest movieDownloadRequest(const SingleMovieDownloadItem &item, const QString &title)
{
    // Worked out once and given to both the title and the subtitle, so that the two name the same
    // version.
    const OptionalText version = DownloadLabels::versionTextOf(item);
    return {item.url, DownloadLabels::buildDownloadFileTitle(title, item.quality, std::nullopt, version),
            DownloadLabels::buildDownloadSubtitle(item.quality, std::nullopt, version)};
}

QString episodeButtonLabel(const SingleEpisodeDownloadLink &link, int index)
{
    // Trimming comes before the cap, so leading spaces don't use up its length, and a title of
    // spaces alone counts as empty.
    const QString title = ShownText::capped(link.title.trimmed(), ShownText::kNameLength);
    // The index starts at 0 and the shown number at 1, so the first link without a title is
    // numbered 1.
    return title.isEmpty() ? QStringLiteral("دانلود قسمت ") + QString::number(index + 1) : title;
}

int episodeGridColumns(int width)
{
    // Tested from the widest down, so the first match wins: 1500 gives 5 columns, 1499 gives 4,
    // 780 gives 3 and 779 gives 2. The result is at least 2, and EpisodesGrid divides by it
    // without a check.
    if (width >= 1500)
        return 5;
    if (width >= 1100)
        return 4;
    if (width >= 780)
        return 3;
    return 2;
}

QString copyAllLinksText(const QList<SingleEpisodeDownloadLink> &links)
{
    QStringList addresses;
    for (const SingleEpisodeDownloadLink &link : links)
        if (const QString url = link.url.trimmed(); !url.isEmpty())
            addresses.append(url);
    return addresses.join(QLatin1Char('\n'));
}

QRgb accentColor(DownloadLabels::DownloadAccent accent)
{
    using DownloadLabels::DownloadAccent;
    // There is no default label, so a compiler can warn when a new accent is not handled. The
    // value other leaves the switch and shares the return below it.
    switch (accent) {
    case DownloadAccent::dubbed:
        return AppTheme::Colors::downloadDubbed;
    case DownloadAccent::hardsub:
        return AppTheme::Colors::downloadHardsub;
    case DownloadAccent::inHouseEncode:
        return AppTheme::Colors::downloadInHouseEncode;
    case DownloadAccent::noSubtitle:
        return AppTheme::Colors::downloadNoSubtitle;
    case DownloadAccent::other:
        break;
    }
    return AppTheme::Colors::downloadOther;
}

} // namespace DownloadTabRules

namespace {

constexpr QRgb kDarkLabel = AppTheme::Colors::darkLabel;
constexpr QRgb kPanelFill = AppTheme::withAlpha(AppTheme::Colors::veil, 0x08);
constexpr QRgb kPanelOutline = AppTheme::withAlpha(AppTheme::Colors::veil, 0x1A);
// Used both for the button's fixed height and for the grid's row positions and total height, which
// have to agree.
constexpr int kEpisodeButtonHeight = 58;

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color)
{
    QLabel *label = makePlainLabel(text);
    label->setFont(font);
    TitleControls::setTextColor(label, color);
    return label;
}

// The key and value pairs of a row or a panel header; the pieces wrap from the right, each key
// with its ": " in the accent colour and bold, each value in the plain text colour.
QWidget *metaLine(const QList<DownloadTabRules::MetaEntry> &entries, QRgb accent)
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("downloadMetaLine"));
    auto *flow = new FlowLayout(line, 18, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[key, value] : entries) {
        // Key and value sit in a widget of their own, so a line break can fall between pairs but
        // not inside one.
        auto *entry = new QWidget;
        entry->setObjectName(QStringLiteral("downloadMetaEntry"));
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        QLabel *keyLabel = textLabel(key + QStringLiteral(":"), AppTheme::font(AppTheme::TextRole::labelLarge, 14, 700),
                                     AppTheme::color(accent));
        keyLabel->setObjectName(QStringLiteral("downloadMetaKey"));
        row->addWidget(keyLabel);
        QLabel *valueLabel =
            textLabel(value, AppTheme::font(AppTheme::TextRole::bodyMedium), AppTheme::color(TitleControls::kLight));
        valueLabel->setObjectName(QStringLiteral("downloadMetaValue"));
        row->addWidget(valueLabel);
        flow->addWidget(entry);
    }
    return line;
}

// A tappable header: its children take no clicks of their own.
class PanelHeader final : public TitleControls::PaintedTap
{
public:
    explicit PanelHeader(std::function<void()> onTap) : PaintedTap(std::move(onTap))
    {
        // Starts as collapsed, in step with the arrow, whose tween starts at 0;
        // DownloadPanel::toggle later changes both together.
        setExpandedState(false);
        setObjectName(QStringLiteral("downloadPanelHeader"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // setHeader gives the header its layout after construction. Until then there is no size to
    // report; from then on the size follows the content and not the base class's own hint.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Without the pointer over it the header paints nothing, and the panel's own fill is what
        // shows.
        if (!hovered())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(AppTheme::Colors::veil, 0.03));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

void passClicksThrough(QWidget *root)
{
    // The search goes through all levels, so labels nested inside a meta line are reached too. It
    // sees only widgets that are already there, so it must run after the header has been filled.
    for (QWidget *w : root->findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// One episode: its label over at most two centred lines, tinted with the version's colour.
class EpisodeButton final : public TitleControls::PaintedTap
{
public:
    EpisodeButton(const QString &label, QRgb accent, std::function<void()> onTap)
        : PaintedTap(std::move(onTap)), m_accent(accent)
    {
        setObjectName(QStringLiteral("episodeButton"));
        // Keeps the full label on the button itself. It is not drawn from here: paintEvent paints
        // just the frame, and the ElidedText child shows the words.
        setText(label);
        setFixedHeight(kEpisodeButtonHeight);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(10, 6, 10, 6);
        auto *text = new ElidedText(label, 2);
        text->setObjectName(QStringLiteral("episodeButtonLabel"));
        text->setAlignment(Qt::AlignHCenter);
        text->setColor(AppTheme::color(AppTheme::Colors::onSurface));
        text->setFont(AppTheme::font(AppTheme::TextRole::labelMedium));
        // Lets a press on the words reach the button beneath them.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(text, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(alpha(m_accent, 0.64), 1));
        p.setBrush(alpha(m_accent, hovered() ? 0.32 : 0.22));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    QRgb m_accent;
};

QColor buttonLabelFor(QRgb accent)
{
    // Compares colour values, which works because accentColor hands out the theme constants
    // unchanged. Only the downloadOther fill gets the dark label.
    return accent == AppTheme::Colors::downloadOther ? AppTheme::color(kDarkLabel)
                                                     : AppTheme::color(AppTheme::Colors::onSurface);
}

// A film file: its meta line and, at the left end, its button.
QWidget *movieDownloadRow(const SingleMovieDownloadItem &item, const QString &title, const DownloadTabHandlers &h)
{
    const QRgb accent = DownloadTabRules::accentColor(
        DownloadLabels::downloadAccent(item.dubbed, item.encoder, item.labelSubtitle, item.subtitleType, item.version));
    auto *row = new TitleControls::OutlinedBox(14, AppTheme::color(kPanelFill), AppTheme::color(kPanelOutline));
    row->setObjectName(QStringLiteral("movieDownloadRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(16);
    // The stretch of 1 gives the meta line all the spare width, while the button keeps the width
    // of its label.
    layout->addWidget(metaLine(DownloadTabRules::movieMetaEntries(item), accent), 1, Qt::AlignVCenter);
    std::function<void()> onTap;
    // The tap's meaning is settled while the row is built. The request is copied into the handler,
    // so nothing refers to item after this function returns.
    if (item.access) {
        const DownloadRequest request = DownloadTabRules::movieDownloadRequest(item, title);
        onTap = [open = h.onDownloadRequest, request] {
            if (open)
                open(request);
        };
    } else {
        onTap = [purchase = h.onPurchaseRequired] {
            if (purchase)
                purchase(QStringLiteral("برای دانلود این نسخه باید اشتراک خریداری کنید."));
        };
    }
    // A locked file loses its accent on the button only; the keys of its meta line keep it.
    const QColor fill = item.access ? AppTheme::color(accent) : AppTheme::color(DownloadTabRules::kLockedFill);
    const QColor ink = item.access ? buttonLabelFor(accent) : AppTheme::color(TitleControls::kLight);
    auto *button =
        new DownloadActionButton(DownloadTabRules::movieButtonLabel(item), fill, ink, std::move(onTap), false, 22);
    button->setObjectName(QStringLiteral("movieDownloadButton"));
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

// An open, accessible quality panel: the grid of episodes and, with two links or more, the two
// bulk actions at the right edge.
QWidget *episodesState(const SingleSeriesQualityItem &item, QRgb accent, const QString &seasonName,
                       const QString &title, const DownloadTabHandlers &h)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("downloadEpisodesState"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // With no links there is neither a grid nor bulk actions, so the notice is the whole body.
    if (item.links.isEmpty()) {
        QLabel *none =
            textLabel(QStringLiteral("لینکی برای این نسخه ثبت نشده است."),
                      AppTheme::font(AppTheme::TextRole::bodyMedium), AppTheme::color(TitleControls::kMuted));
        none->setObjectName(QStringLiteral("downloadNoLinks"));
        none->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
        column->addWidget(none);
        return box;
    }
    QList<DownloadRequest> requests;
    QList<QWidget *> buttons;
    for (int i = 0; i < item.links.size(); ++i) {
        // One request serves both the episode's own button and the bulk list, so the two ways of
        // downloading ask for the same thing. The list keeps the order of the links.
        const DownloadRequest request =
            DownloadLabels::buildEpisodeDownloadRequest(title, i, item.links[i], item.quality, seasonName);
        requests.append(request);
        buttons.append(new EpisodeButton(DownloadTabRules::episodeButtonLabel(item.links[i], i), accent,
                                         [open = h.onDownloadRequest, request] {
                                             if (open)
                                                 open(request);
                                         }));
    }
    // The buttons have no parent up to here; the grid adopts them and so deletes them with itself.
    column->addWidget(new EpisodesGrid(buttons));
    // For a single link the bulk actions would only repeat what its button offers.
    if (item.links.size() < 2)
        return box;
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto *all = new DownloadActionButton(
        QStringLiteral("دانلود تمامی لینک\u200Cها"), AppTheme::color(AppTheme::Colors::primary),
        AppTheme::color(AppTheme::Colors::onPrimary),
        [bulk = h.onBulkDownloadRequests, requests] {
            if (bulk)
                bulk(requests);
        },
        false, 20);
    all->setObjectName(QStringLiteral("bulkDownloadButton"));
    actions->addWidget(all);
    // The box has no parent window yet, so the message bar can't be looked up now. The tap passes
    // the box on, and copyToClipboard finds the bar at that moment.
    QPointer<QWidget> context(box);
    const QString text = DownloadTabRules::copyAllLinksText(item.links);
    auto *copy = new DownloadActionButton(
        QStringLiteral("کپی تمامی لینک\u200Cها"), alpha(AppTheme::Colors::veil, 0.06),
        AppTheme::color(TitleControls::kLight),
        [context, text] {
            if (context)
                Detached::run(context, copyToClipboard(context, text, QStringLiteral("تمامی لینک\u200Cها کپی شد.")));
        },
        true, 20);
    copy->setObjectName(QStringLiteral("bulkCopyButton"));
    actions->addWidget(copy);
    // Takes the spare width, so the two buttons stay side by side at the edge where the row
    // starts.
    actions->addStretch(1);
    column->addLayout(actions);
    return box;
}

// An open, locked quality panel: its notice and a purchase button as wide as its label.
QWidget *lockedState(const SingleSeriesQualityItem &item, const DownloadTabHandlers &h)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("downloadLockedState"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(12);
    // Stays empty when no notice was sent, because the panel and the purchase handler each have a
    // fallback with its own wording.
    const OptionalText notice =
        ShownText::capped(Lenient::firstNonBlank({item.subscribedText}), ShownText::kNoticeLength);
    QLabel *text = TitleControls::textBlock(
        notice.value_or(QStringLiteral("برای دانلود این نسخه باید اشتراک تهیه کنید.")),
        AppTheme::font(AppTheme::TextRole::bodyMedium), AppTheme::color(TitleControls::kLight));
    text->setObjectName(QStringLiteral("downloadLockedText"));
    TitleControls::setTextColor(text, AppTheme::color(TitleControls::kLight));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    // The handler receives the same sent notice that the panel shows; the two texts differ only
    // when none was sent.
    const QString purchaseNotice = notice.value_or(QStringLiteral("برای دانلود این نسخه باید اشتراک خریداری کنید."));
    auto *button = new DownloadActionButton(
        DownloadTabRules::trimmedValue(item.subscribedLinkText).value_or(QStringLiteral("خرید اشتراک")),
        AppTheme::color(AppTheme::Colors::primary), AppTheme::color(AppTheme::Colors::onPrimary),
        [purchase = h.onPurchaseRequired, purchaseNotice] {
            if (purchase)
                purchase(purchaseNotice);
        },
        false, 22);
    button->setObjectName(QStringLiteral("lockedPurchaseButton"));
    column->addWidget(button, 0, Qt::AlignHCenter);
    return box;
}

} // namespace

DownloadActionButton::DownloadActionButton(const QString &label, QColor fill, QColor labelColor,
                                           std::function<void()> onTap, bool outlined, int horizontalInset,
                                           QWidget *parent)
    : PaintedTap(std::move(onTap), parent), m_fill(fill), m_labelColor(labelColor), m_outlined(outlined),
      m_inset(horizontalInset)
{
    setText(label);
    setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 14, 600));
    // Fixed in both directions, so layouts give the button exactly the size from sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DownloadActionButton::sizeHint() const
{
    // A label 100 px wide with an inset of 22 gives a button 144 px wide. paintEvent takes off the
    // same inset, which leaves the label the width measured here.
    return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * m_inset, 42};
}

void DownloadActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_outlined ? QPen(alpha(AppTheme::Colors::veil, 0.40), 1) : QPen(Qt::NoPen));
    // Three cases: a filled button under the pointer is 12 % brighter, an outlined one 60 %, and
    // otherwise the fill is used as given.
    p.setBrush(hovered() && !m_outlined ? m_fill.lighter(112) : hovered() ? m_fill.lighter(160) : m_fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setFont(font());
    p.setPen(m_labelColor);
    Rtl::drawRightToLeftText(p, QRectF(rect()).adjusted(m_inset, 0, -m_inset, 0), Qt::AlignCenter, text());
}

ToggleCircle::ToggleCircle(QWidget *parent)
    : QWidget(parent), m_turn(new Motion::Tween(0, 220ms, Motion::easeOutCubic(), this))
{
    setObjectName(QStringLiteral("toggleCircle"));
    setFixedSize(34, 34);
    // Each step of the tween asks for a repaint, and paintEvent reads the angle from it. The empty
    // qOverload picks the update() without arguments, since the name is overloaded.
    connect(m_turn, &Motion::Tween::valueChanged, this, qOverload<>(&QWidget::update));
}

void ToggleCircle::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // Only the tween's target is set here; the turning itself takes place over the following
    // repaints.
    m_turn->set(expanded ? 1.0 : 0.0);
}

void ToggleCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(alpha(AppTheme::Colors::veil, 0.22), 1));
    p.setBrush(alpha(AppTheme::Colors::veil, 0.06));
    p.drawEllipse(box);
    // Moving the origin to the centre first makes the rotation turn the arrow in place; its points
    // lie evenly around that origin. A tween value of 0.5 is 90 degrees, and 1 turns the arrow
    // from pointing down to pointing up.
    p.translate(box.center());
    p.rotate(180.0 * m_turn->value());
    QPainterPath arrow;
    arrow.moveTo(-5, -2.5);
    arrow.lineTo(0, 2.5);
    arrow.lineTo(5, -2.5);
    p.setPen(QPen(AppTheme::color(TitleControls::kLight), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
}

EpisodesGrid::EpisodesGrid(const QList<QWidget *> &buttons, QWidget *parent) : QWidget(parent), m_buttons(buttons)
{
    setObjectName(QStringLiteral("episodesGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A layout asks for heightForWidth only when the size policy says so; without this it would go
    // by sizeHint, which is worked out for a width of 600.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget *b : m_buttons)
        b->setParent(this);
}

int EpisodesGrid::heightForWidth(int width) const
{
    // Without this return an empty grid would have zero rows and minus one gap, and so a negative
    // height.
    if (m_buttons.isEmpty())
        return 0;
    const int columns = DownloadTabRules::episodeGridColumns(width);
    // Division rounded up: 7 buttons at a width of 800 make 3 columns and (7 + 2) / 3 = 3 rows, so
    // 174 px of buttons plus two gaps.
    const int rows = (int(m_buttons.size()) + columns - 1) / columns;
    return rows * kEpisodeButtonHeight + (rows - 1) * DownloadTabRules::kGridSpacing;
}

QSize EpisodesGrid::sizeHint() const
{
    return {600, heightForWidth(600)};
}

void EpisodesGrid::resizeEvent(QResizeEvent *)
{
    const int columns = DownloadTabRules::episodeGridColumns(width());
    const int gap = DownloadTabRules::kGridSpacing;
    // Kept as a fraction, because the width left after the gaps seldom divides evenly by the
    // columns.
    const double cell = (width() - (columns - 1) * gap) / double(columns);
    for (int i = 0; i < m_buttons.size(); ++i) {
        // With 3 columns, button 4 gets column 1 of row 1, the middle of the second row.
        const int col = i % columns;
        const int row = i / columns;
        const int h = kEpisodeButtonHeight;
        // From the right edge in the links' order.
        const int right = width() - qRound(col * (cell + gap));
        // Each edge is rounded from its exact position, not from a rounded cell width, so errors
        // don't add up along a row. For the last column the distance equals the full width, which
        // puts its left edge at 0.
        const int left = width() - qRound(col * (cell + gap) + cell);
        m_buttons[i]->setGeometry(left, row * (h + gap), right - left, h);
    }
    // A new width can change the number of columns and with it the height needed, so the parent
    // layout is told to ask again. The test avoids a needless layout pass when the height already
    // fits.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

DownloadPanel::DownloadPanel(qreal radius, QColor fill, QColor outline, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(fill), m_outline(outline), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    // No spacing or margins here, so the header's hover area reaches the panel's edges; the bodies
    // bring their own margins.
    m_column->setSpacing(0);
}

void DownloadPanel::setHeader(QWidget *content)
{
    // The tap handler tests this guard before it calls toggle, so it does not depend on the panel
    // still being there.
    const Guarded self(this);
    auto *header = new PanelHeader([self] {
        if (self)
            self->toggle();
    });
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    row->addWidget(content, 1, Qt::AlignVCenter);
    m_toggle = new ToggleCircle;
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    // Has to follow both addWidget calls, which make the content and the circle children of the
    // header. A press on either then lands on the header and toggles the panel.
    passClicksThrough(header);
    // Named by what its header shows (the season, the version).
    QStringList texts;
    for (const QLabel *label : content->findChildren<QLabel *>())
        if (!label->text().trimmed().isEmpty())
            texts.append(label->text().trimmed());
    // findChildren leaves out the widget it is called on. A season's content is itself the label,
    // so it is read separately; a quality's meta line is found by the loop above.
    if (auto *own = qobject_cast<QLabel *>(content); own && !own->text().trimmed().isEmpty())
        texts.prepend(own->text().trimmed());
    header->setAccessibleName(texts.join(QStringLiteral("، ")));
    m_header = header;
    m_column->addWidget(header);
}

void DownloadPanel::toggle()
{
    // The flag flips first, and the arrow, the header's state and the body all follow it. The
    // pointers are tested because they stay unset in a panel without a header or a body.
    m_expanded = !m_expanded;
    if (m_toggle)
        m_toggle->setExpanded(m_expanded);
    if (m_header)
        m_header->setExpandedState(m_expanded);
    // The body is made at the first opening and afterwards only hidden and shown, so a season
    // closed and opened again still has its quality panels as they were left.
    if (m_expanded && !m_body) {
        m_body = buildBody();
        m_column->addWidget(m_body);
    }
    if (m_body)
        m_body->setVisible(m_expanded);
}

void DownloadPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_outline, 1));
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

SeasonDownloadPanel::SeasonDownloadPanel(SingleSeasonDownloadGroup group, QString title, DownloadTabHandlers handlers,
                                         QWidget *parent)
    : DownloadPanel(14, AppTheme::color(kPanelFill), AppTheme::color(kPanelOutline), parent), m_group(std::move(group)),
      m_title(std::move(title)), m_handlers(std::move(handlers))
{
    setObjectName(QStringLiteral("seasonDownloadPanel"));
    // Reads m_group, since the parameter was moved from in the initialiser list. The cap affects
    // only this label; the quality panels get the full name.
    QLabel *name = textLabel(ShownText::capped(m_group.name.trimmed(), ShownText::kNameLength),
                             AppTheme::font(AppTheme::TextRole::titleSmall, 17, 600),
                             AppTheme::color(AppTheme::Colors::onSurface));
    name->setObjectName(QStringLiteral("seasonDownloadName"));
    name->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    setHeader(name);
}

QWidget *SeasonDownloadPanel::buildBody()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("seasonDownloadBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(14, 0, 14, 14);
    column->setSpacing(10);
    // Every quality starts as a closed panel with its own copy of the item and the handlers, so
    // its episode buttons are not built until it is opened in turn.
    for (const SingleSeriesQualityItem &item : m_group.items)
        column->addWidget(new SeriesQualityPanel(item, m_group.name, m_title, m_handlers));
    return body;
}

SeriesQualityPanel::SeriesQualityPanel(SingleSeriesQualityItem item, QString seasonName, QString title,
                                       DownloadTabHandlers handlers, QWidget *parent)
    : DownloadPanel(12, alpha(AppTheme::Colors::veil, 0.025), alpha(AppTheme::Colors::veil, 0.09), parent),
      m_item(std::move(item)), m_seasonName(std::move(seasonName)), m_title(std::move(title)),
      m_handlers(std::move(handlers)),
      m_accent(DownloadTabRules::accentColor(DownloadLabels::downloadAccent(
          m_item.dubbed, m_item.encoder, m_item.labelSubtitle, std::nullopt, m_item.version)))
{
    setObjectName(QStringLiteral("seriesQualityPanel"));
    // The accent is computed from m_item during initialisation, so the class must declare m_item
    // before m_accent. Where a film row passes its subtitle type to downloadAccent, a quality
    // passes none.
    setHeader(metaLine(DownloadTabRules::qualityMetaEntries(m_item), m_accent));
}

QWidget *SeriesQualityPanel::buildBody()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("seriesQualityBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(14);
    column->addWidget(TitleControls::sectionDivider());
    // Access chooses the body once, when the panel is first opened; a later change in access
    // arrives through a rebuild of the tab, which makes new panels.
    column->addWidget(m_item.access ? episodesState(m_item, m_accent, m_seasonName, m_title, m_handlers)
                                    : lockedState(m_item, m_handlers));
    return body;
}

DownloadTab::DownloadTab(DownloadTabHandlers handlers, QWidget *parent)
    : QWidget(parent), m_handlers(std::move(handlers)), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("downloadTab"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void DownloadTab::setInputs(Inputs inputs)
{
    // Must be compared before the move below overwrites the old inputs. The data itself is not
    // compared, only its presence and the revision, so changed data needs a new revision to be
    // shown. Skipping equal inputs matters because a rebuild closes every open panel; m_built
    // makes the first call build in any case.
    const bool same = m_built && inputs.loading == m_inputs.loading && inputs.error == m_inputs.error
        && inputs.data.has_value() == m_inputs.data.has_value() && inputs.revision == m_inputs.revision
        && inputs.title == m_inputs.title;
    m_inputs = std::move(inputs);
    if (!same)
        rebuild();
}

void DownloadTab::rebuild()
{
    m_built = true;
    // Deleting the old content takes its rows, panels and handlers with it and removes it from
    // m_column, so the new content is the only one in the layout.
    delete m_content;
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("downloadTabContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_column->addWidget(m_content);
    // The order of these tests sets the priority: loading hides an error or earlier data, and an
    // error hides data that is still present.
    if (m_inputs.loading) {
        column->addWidget(new StateView(StateView::Look::tab, StateView::Kind::loading));
        return;
    }
    if (m_inputs.error) {
        column->addWidget(
            new StateView(StateView::Look::tab, StateView::Kind::failed, {*m_inputs.error, {}, m_handlers.onRetry}));
        return;
    }
    if (!m_inputs.data) {
        column->addWidget(new StateView(StateView::Look::tab, StateView::Kind::empty,
                                        {QStringLiteral("برای دریافت باکس دانلود، این تب را دوباره باز کنید.")}));
        return;
    }
    const SingleDownloadsData &data = *m_inputs.data;
    // Added before the test for an empty list, so this message stands above the rows and above the
    // empty state alike.
    if (const OptionalText top = Lenient::firstNonBlank({data.topMessage}))
        column->addWidget(TitleControls::heroNoticeBox(ShownText::capped(*top, ShownText::kNoticeLength)));
    // The data has arrived but lists nothing; this differs from the case above, where there is no
    // data and the user is asked to open the tab again.
    if (data.isEmpty()) {
        const OptionalText message = Lenient::firstNonBlank({data.message});
        column->addWidget(new StateView(StateView::Look::tab, StateView::Kind::empty,
                                        {ShownText::capped(message, ShownText::kNoticeLength)
                                             .value_or(QStringLiteral("لینک دانلودی برای این عنوان ثبت نشده است."))}));
        return;
    }
    // A box may hold thousands of rows: they are built as the page is scrolled to them.
    const auto rows = std::make_shared<const SingleDownloadsData>(data);
    const int films = int(rows->movieItems.size());
    auto *list = new LazyRowColumn(
        films + int(rows->seasons.size()),
        [rows, films, title = m_inputs.title, handlers = m_handlers](int index) -> QWidget * {
            // Films come first, then seasons: with 3 films and 2 seasons there are 5 rows, index 2
            // is the last film and index 3 is season 0.
            if (index < films)
                return movieDownloadRow(rows->movieItems[index], title, handlers);
            return new SeasonDownloadPanel(rows->seasons[index - films], title, handlers);
        },
        column->spacing());
    list->setObjectName(QStringLiteral("downloadRows"));
    column->addWidget(list);
}
