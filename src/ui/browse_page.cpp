/*
 * Gives the browse screens their shared frame: a centred column and its width, a pill shown while
 * more loads, the distance left to scroll and the check whether new shell inputs start a screen
 * over. The pieces do not call one another; a screen combines them, and only ShellInputs keeps
 * state between calls.
 */
#include "ui/browse_page.h"

#include "ui/browse_controls.h"
#include "ui/spinner.h"
#include "ui/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace BrowseParts {

int centredColumnWidth(int availableWidth)
{
    // At 1000 the sides are 120 and the column 760; at 400 the sides are 56 and the 288 left is
    // raised to 320; at 1200 the 912 left is cut to 860.
    const double side = std::max(0.12 * availableWidth, 56.0);
    return std::clamp(int(std::lround(availableWidth - 2 * side)), 320, 860);
}

CentredColumnPage centredColumnPage(const QString &columnName, int verticalPadding, int spacing)
{
    auto *content = new QWidget();
    content->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    row->addStretch(1);
    auto *column = new QWidget();
    column->setObjectName(columnName);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Stretch 0 between two equal stretches centres the column, and AlignTop keeps it from being
    // pulled to the full height.
    row->addWidget(column, 0, Qt::AlignTop);
    row->addStretch(1);
    return {content, column, layout};
}

namespace {

class PillBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x18)), 1));
        p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::sheetFill, 0xF2)));
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

} // namespace

QWidget *loadingPill(const QString &text, QWidget *parent)
{
    auto *pill = new PillBox(parent);
    pill->setObjectName(QStringLiteral("loadingMorePill"));
    auto *layout = new QHBoxLayout(pill);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(10);
    layout->addWidget(new Spinner(18));
    layout->addWidget(
        lineLabel(text, AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 500), color(AppTheme::Colors::text)));
    pill->adjustSize();
    return pill;
}

int remainingScroll(const QScrollBar *bar)
{
    // No bar gives 0, the same as standing at the end.
    return bar ? std::max(0, bar->maximum() - bar->value()) : 0;
}

bool ShellInputs::take(const QString &apiBase, const QStringList &paths)
{
    // Compared before the fields are overwritten. Paths must match in order too, and spaces around
    // the base do not count.
    const bool changed = !m_started || apiBase.trimmed() != m_apiBase.trimmed() || paths != m_paths;
    m_started = true;
    m_apiBase = apiBase;
    m_paths = paths;
    return changed;
}

} // namespace BrowseParts
