/*
 * Draws a card with one tappable row per download method and turns a tap into the result of a
 * coroutine. The rows come from one table; a tap runs the sheet's callback, which closes the
 * overlay with the choice as an int, and the waiting coroutine turns that int back into the enum,
 * or into none. A second coroutine copies text and reports through the message bar. Both find
 * their overlay host or message bar from the widget they are given and cope with there being none.
 */
#include "features/title/views/download_method_sheet.h"

#include "ui/theme/app_theme.h"
#include "ui/state_view.h"
#include "ui/chrome/chrome_controls.h"
#include "ui/message_bar.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

using namespace std::chrono_literals;
using TitleControls::alpha;

namespace {

constexpr auto kNoticeDuration = 2000ms;
constexpr QRgb kSheetFill = AppTheme::Colors::sheetFill;
// Room kept between the card and the window's bottom edge.
constexpr int kBottomInset = 16;

// The texts are plain pointers, so the table holds no QString. The sheet decodes label as UTF-8
// and the other two as Latin-1, so icon and objectName must stay ASCII.
struct MethodRowText
{
    DownloadSheetChoice choice;
    const char *label;
    const char *icon;
    const char *objectName;
};

// The table's order is the order of the rows from top to bottom. A new choice needs a row here and
// must also fall inside the range that showDownloadMethodSheet accepts.
const MethodRowText kRows[] = {
    {DownloadSheetChoice::tarvio, "دانلود با Tarvio", "ic_bottom_download", "downloadMethodTarvio"},
    {DownloadSheetChoice::browser, "دانلود با مرورگر", "ic_globe", "downloadMethodBrowser"},
    {DownloadSheetChoice::copyLink, "کپی لینک", "ic_link", "downloadMethodCopyLink"},
};

} // namespace

DownloadMethodRow::DownloadMethodRow(const QString &label, const QString &iconName, std::function<void()> onTap,
                                     QWidget *parent)
    : PaintedTap(std::move(onTap), parent), m_iconName(iconName)
{
    setText(label);
    setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 500));
    setFixedHeight(54);
}

void DownloadMethodRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(alpha(AppTheme::Colors::veil, hovered() ? 0.18 : 0.08), 1));
    p.setBrush(alpha(AppTheme::Colors::veil, hovered() ? 0.09 : 0.04));
    // A 1 px pen is centred on its path, so the half pixel inset keeps the whole outline inside
    // the widget; on the bare rect its outer half would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QColor ink = AppTheme::color(TitleControls::kLight);
    // From the right: the icon, the label taking the room left, the chevron at the left end.
    const qreal iconSize = 22;
    const QRectF icon(width() - 16 - iconSize, (height() - iconSize) / 2.0, iconSize, iconSize);
    SvgIcon::paint(p, icon, ChromeControls::iconPath(m_iconName), AppTheme::color(AppTheme::Colors::primary));
    const QRectF chevron(14, (height() - 16) / 2.0, 16, 16);
    SvgIcon::paint(p, chevron, ChromeControls::iconPath(QStringLiteral("ic_chevron_left")),
                   AppTheme::color(TitleControls::kMuted));
    p.setFont(font());
    p.setPen(ink);
    // At a width of 420 the icon spans 382 to 404 and the chevron 14 to 30, so the label runs from
    // 42 to 370, with 12 px free on both sides.
    const QRectF label(chevron.right() + 12, 0, icon.left() - 12 - chevron.right() - 12, height());
    Rtl::drawRightToLeftText(p, label, Rtl::alignRight | Qt::AlignVCenter, text());
}

DownloadMethodSheet::DownloadMethodSheet(const QString &subtitle, std::function<void(DownloadSheetChoice)> onSelected,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("downloadMethodSheet"));
    // The rounded corners and the strip under the card are left unpainted, so the window has to
    // show through there.
    setAttribute(Qt::WA_TranslucentBackground);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    // The widget is kBottomInset taller than the card it paints. The bottom margin grows by the
    // same 16, to 38, so that the last row still ends 22 px above the card's edge.
    column->setContentsMargins(24, 14, 24, 22 + kBottomInset);
    column->setSpacing(10);

    auto *handle = new TitleControls::OutlinedBox(2, alpha(AppTheme::Colors::veil, 0.24),
                                                  AppTheme::color(AppTheme::Colors::clear));
    handle->setFixedSize(44, 4);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    QLabel *heading = makePlainLabel(QStringLiteral("انتخاب روش دانلود"));
    heading->setObjectName(QStringLiteral("downloadMethodHeading"));
    heading->setFont(AppTheme::font(AppTheme::TextRole::titleMedium, 19, 700));
    TitleControls::setTextColor(heading, AppTheme::color(AppTheme::Colors::onSurface));
    heading->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    column->addWidget(heading);

    QLabel *line = TitleControls::textBlock(subtitle, AppTheme::font(AppTheme::TextRole::bodyMedium),
                                            AppTheme::color(TitleControls::kMuted));
    line->setObjectName(QStringLiteral("downloadMethodSubtitle"));
    TitleControls::setTextColor(line, AppTheme::color(TitleControls::kMuted));
    line->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    column->addWidget(line);
    column->addSpacing(6);

    for (const MethodRowText &entry : kRows) {
        const DownloadSheetChoice choice = entry.choice;
        // The tap handler copies onSelected and the choice, because it outlives both the loop and
        // the constructor's reference parameter.
        auto *row = new DownloadMethodRow(QString::fromUtf8(entry.label), QString::fromLatin1(entry.icon),
                                          [onSelected, choice] {
                                              if (onSelected)
                                                  onSelected(choice);
                                          });
        row->setObjectName(QString::fromLatin1(entry.objectName));
        column->addWidget(row);
    }
}

void DownloadMethodSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - kBottomInset);
    p.setPen(QPen(alpha(AppTheme::Colors::veil, 0.10), 1));
    p.setBrush(AppTheme::color(kSheetFill));
    p.drawRoundedRect(card, 20, 20);
}

QCoro::Task<std::optional<DownloadSheetChoice>> showDownloadMethodSheet(QWidget *context, QString subtitle)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    // A row's tap closes the sheet with its choice.
    auto closing = std::make_shared<QPointer<QWidget>>();
    // The callback needs the sheet's address before the sheet exists, so it shares a QPointer that
    // is filled in right after construction. The pointer turns null when the sheet is destroyed,
    // and a tap then does nothing.
    auto *sheet = new DownloadMethodSheet(subtitle, [closing](DownloadSheetChoice choice) {
        if (*closing)
            OverlayHost::closeOverlay(*closing, int(choice));
    });
    *closing = sheet;
    const ResultCompletion answer = host->open(sheet, OverlayOptions::bottomSheet(560));
    const QVariant picked = co_await answer;
    // This test has to come before toInt, which gives 0 for an invalid variant, and 0 is tarvio.
    if (!picked.isValid())
        co_return std::nullopt;
    const int value = picked.toInt();
    // Relies on the enum values being consecutive: 2 becomes copyLink, while -1 or 3 becomes none.
    if (value < int(DownloadSheetChoice::tarvio) || value > int(DownloadSheetChoice::copyLink))
        co_return std::nullopt;
    co_return DownloadSheetChoice(value);
}

QCoro::Task<> copyToClipboard(QWidget *context, QString text, QString message, std::optional<QString> emptyMessage)
{
    QPointer<QWidget> host(context);
    // A missing bar only silences the notice; the text is still copied.
    MessageBar *bar = host ? MessageBar::of(host) : nullptr;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        if (bar)
            bar->showMessage(emptyMessage.value_or(QStringLiteral("مقداری برای کپی وجود ندارد.")), kNoticeDuration);
        // The body awaits nothing, so this co_return is also what makes the function a coroutine.
        // The copying path completes the task by running off the end.
        co_return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(trimmed);
    if (bar)
        bar->showMessage(message, kNoticeDuration);
}
