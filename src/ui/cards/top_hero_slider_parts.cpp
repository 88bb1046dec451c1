/*
 * Turns a media item into the hero texts and shows them. InfoBody::setItem() passes the item
 * through the helpers into a column of title, subtitle, pill row and plot, and hides the last
 * three when they have no text. PillRow computes its wrapped rectangles in layoutAt(), which
 * measuring and painting share, so the height it asks for matches the rows it draws.
 */
#include "ui/cards/top_hero_slider_parts.h"

#include "ui/theme/app_theme.h"
#include "core/text/bidi_text.h"
#include "ui/elided_text.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QVBoxLayout>

namespace HeroSliderParts {

namespace {
// A missing text and a blank one both come out empty, so callers need a single test.
QString trimmedText(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

constexpr int kPillPadX = 10;
constexpr int kPillPadY = 4;
constexpr int kPillSpacing = 8;

QFont pillFont()
{
    return heroFont(13, 500);
}
} // namespace

QString titleWithRelease(const HomeMediaItem &item)
{
    // Having a season or episode label is enough; its content is not looked at.
    if (item.seasonLabel || item.episodeLabel)
        return item.title;
    // Trimmed before the search, so " 2049 " is still found in "Blade Runner 2049" and the year is
    // not added twice.
    const QString year = trimmedText(item.releaseYear);
    if (year.isEmpty() || item.title.contains(year))
        return item.title;
    // Each server text isolated: a title's direction controls do not run on into the year.
    return BidiText::isolate(item.title) + QLatin1Char(' ') + BidiText::isolate(year);
}

QString heroSubtitle(const HomeMediaItem &item)
{
    const QString fa = trimmedText(item.faName);
    if (fa.isEmpty() || fa == item.title.trimmed())
        return QString();
    return fa;
}

QStringList heroPills(const HomeMediaItem &item)
{
    QStringList pills;
    const QString rating = trimmedText(item.ratingText);
    // Only the part before the slash is kept: "7.4/10" gives "IMDb 7.4".
    if (!rating.isEmpty())
        pills.append(QStringLiteral("IMDb ") + BidiText::isolate(rating.section(QLatin1Char('/'), 0, 0)));
    const QString vote = trimmedText(item.vote);
    if (!vote.isEmpty())
        pills.append(QStringLiteral("(") + BidiText::isolate(vote) + QStringLiteral(" رای)"));
    const QString genre = trimmedText(item.genre);
    if (!genre.isEmpty())
        pills.append(genre);
    return pills;
}

QFont heroFont(qreal pixelSize, int weight)
{
    return AppTheme::font(pixelSize, weight);
}

PillRow::PillRow(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Measuring and painting both read font(), so it has to be set on the widget itself.
    setFont(pillFont());
}

void PillRow::setLabels(const QStringList &labels)
{
    m_labels = labels;
    setAccessibleName(labels.join(QLatin1Char('\n')));
    // Other labels may wrap into another number of rows, so the parent layout has to ask for the
    // height again.
    updateGeometry();
    update();
}

Qt::LayoutDirection PillRow::labelDirection(const QString &label)
{
    return label.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

// Fills rows from the right edge leftwards, with right as the edge still free. In a width of 200,
// pills of 90, 80 and 60 land at x 110 and 22, and the third, with only 14 left, starts a new row
// at x 140. A pill is never wider than the row, and the test right != width keeps a row from being
// left empty.
QList<QRect> PillRow::layoutAt(int width) const
{
    QList<QRect> rects;
    const QFontMetrics fm(font());
    const int h = fm.height() + 2 * kPillPadY;
    int right = width;
    int y = 0;
    for (const QString &label : m_labels) {
        // A text of 50 pixels makes a pill of 72. paintEvent() allows the text 52 of them, so only
        // a pill cut down to the row's width gets its label elided.
        const int w = std::min(fm.horizontalAdvance(label) + 2 * kPillPadX + 2, width);
        if (right - w < 0 && right != width) {
            right = width;
            y += h + kPillSpacing;
        }
        rects.append(QRect(right - w, y, w, h));
        right -= w + kPillSpacing;
    }
    return rects;
}

// The width at which all pills fit in one row; the spacing after the last pill is counted too.
QSize PillRow::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = 0;
    for (const QString &label : m_labels)
        w += fm.horizontalAdvance(label) + 2 * kPillPadX + 2 + kPillSpacing;
    return QSize(w, heightForWidth(w));
}

int PillRow::heightForWidth(int width) const
{
    const QList<QRect> rects = layoutAt(width);
    // The last pill lies in the lowest row. QRect::bottom() is the last pixel inside, hence the 1:
    // a single row 24 high ends at 23.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

void PillRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QRect> rects = layoutAt(width());
    const QFontMetrics fm(font());
    for (int i = 0; i < rects.size(); ++i) {
        // Half a pixel inwards, so the one-pixel outline falls on whole pixels and stays inside
        // the pill.
        const QRectF r = QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x28)), 1));
        p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x78)));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(QColor(AppTheme::Colors::text));
        const QString text = fm.elidedText(m_labels[i], Qt::ElideRight, rects[i].width() - 2 * kPillPadX);
        QTextOption option(Qt::AlignCenter);
        // Taken from the full label, so eliding cannot change the reading direction.
        option.setTextDirection(labelDirection(m_labels[i]));
        option.setWrapMode(QTextOption::NoWrap);
        p.drawText(QRectF(rects[i]), text, option);
    }
}

InfoBody::InfoBody(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_title = new ElidedText(QString(), 2, this);
    m_title->setObjectName(QStringLiteral("heroTitle"));
    m_title->setFont(heroFont(26, 700));
    m_title->setColor(QColor(AppTheme::Colors::text));
    m_subtitle = new ElidedText(QString(), 2, this);
    m_subtitle->setObjectName(QStringLiteral("heroSubtitle"));
    m_subtitle->setFont(heroFont(16, 500));
    m_subtitle->setColor(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0xC8)));
    m_pills = new PillRow(this);
    m_pills->setObjectName(QStringLiteral("heroPills"));
    m_plot = new QLabel(this);
    m_plot->setObjectName(QStringLiteral("heroPlot"));
    // Server text is shown literally, even when it contains markup characters.
    m_plot->setTextFormat(Qt::PlainText);
    m_plot->setWordWrap(true);
    // Without AlignAbsolute, Qt would mirror the right alignment to the left in a right-to-left
    // layout.
    m_plot->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    m_plot->setFont(heroFont(14, 400));
    m_plot->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                              .arg(AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::veil, 190))));
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addWidget(m_pills);
    column->addWidget(m_plot);
    // Takes up the spare height, so the parts stay together at the top.
    column->addStretch(1);
}

void InfoBody::setItem(const HomeMediaItem &item)
{
    m_title->setText(titleWithRelease(item));
    // The title is a paragraph of its own: a Latin title reads left to right with its year after
    // it ("Inception 2010"), a Persian one right to left.
    m_title->setTextDirection(item.title.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    const QString subtitle = heroSubtitle(item);
    m_subtitle->setText(subtitle);
    // A hidden widget takes no room in the column, so no gap remains where the subtitle would be.
    m_subtitle->setVisible(!subtitle.isEmpty());
    const QStringList pills = heroPills(item);
    m_pills->setLabels(pills);
    m_pills->setVisible(!pills.isEmpty());
    const QString plot = item.description.value_or(QString());
    // A blank description counts as none; any other keeps its own outer white space.
    m_plot->setText(plot.trimmed().isEmpty() ? QString() : plot);
    m_plot->setVisible(!plot.trimmed().isEmpty());
}

} // namespace HeroSliderParts
