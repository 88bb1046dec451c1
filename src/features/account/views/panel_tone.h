#pragma once

#include "ui/theme/app_theme.h"

#include <QString>
#include <QWidget>

// A status tone: the fill, border and text of badges, chips and inline result lines.
struct PanelTone
{
    QRgb fill;
    QRgb border;
    QRgb text;

    static PanelTone success()
    {
        return {AppTheme::Colors::toneSuccessFill, AppTheme::withAlpha(AppTheme::Colors::successGlow, 0x55),
                AppTheme::Colors::statusSuccess};
    }
    static PanelTone warning()
    {
        return {AppTheme::Colors::toneWarningFill, AppTheme::Colors::toneWarningBorder,
                AppTheme::Colors::statusWarning};
    }
    static PanelTone error()
    {
        return {AppTheme::Colors::dangerFill, AppTheme::withAlpha(AppTheme::Colors::danger, 0x55),
                AppTheme::Colors::statusError};
    }
    static PanelTone info()
    {
        return {AppTheme::Colors::toneInfoFill, AppTheme::withAlpha(AppTheme::Colors::statusInfo, 0x40),
                AppTheme::Colors::statusInfo};
    }
    static PanelTone unknown()
    {
        return {AppTheme::Colors::toneUnknownFill, AppTheme::Colors::toneUnknownBorder, AppTheme::Colors::panelText};
    }
};

namespace PanelText {
// An outcome that reads as a success: the text holds "موفق" but not "ناموفق" (a failure).
bool readsAsSuccess(const QString &text);
// An outcome still under way: the text holds "در حال".
bool readsAsPending(const QString &text);
} // namespace PanelText

// A small status pill; it does not react to the pointer. Its label is only painted, so it is also
// the pill's accessible name.
class PanelInlineBadge : public QWidget
{
    Q_OBJECT
public:
    PanelInlineBadge(QString label, PanelTone tone, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    PanelTone m_tone;
};
