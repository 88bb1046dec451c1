#pragma once

#include "ui/theme/app_theme.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QWidget>

class QVBoxLayout;

// The panel control kit: the one look of the user panel and of every screen it hosts (tickets,
// payments, profile, the user's lists, content requests). Cards, buttons, placeholders, chips,
// badges, tinted icons and text fields come from the panel_* headers of this folder, so that all
// of them look and behave alike.
// Each view holds only the values it was given and redraws from them; busy flags and selections
// live in the screen, which hands the view a changed value (no callback, another label, selected).

// One piece of a dashed outline, as distances along its contour.
struct PanelDashSegment
{
    qreal from;
    qreal to;
    friend bool operator==(const PanelDashSegment &, const PanelDashSegment &) = default;
};
// The dashes of one contour of the given length: 9 long every 16, the last one cut at the end.
QList<PanelDashSegment> panelDashSegments(qreal contourLength, qreal dashLength = 9, qreal gapLength = 7);

// The look of a card; the defaults are the solid card of the panel screens.
struct PanelCardLook
{
    QMargins padding{18, 18, 18, 18};
    qreal radius = 22;
    QColor backgroundColor = QColor::fromRgba(AppTheme::Colors::panelSurface);
    QColor borderColor = QColor::fromRgba(AppTheme::Colors::hairline);
    bool dashed = false;
};

// A card: a rounded rectangle filled with backgroundColor, the child inset by padding, outlined
// with a solid 1 px border or, when dashed, with dashes drawn beneath the fill.
class PanelSurfaceCard : public QWidget
{
    Q_OBJECT
public:
    using Look = PanelCardLook;

    explicit PanelSurfaceCard(QWidget *child = nullptr, Look look = Look(), QWidget *parent = nullptr);

    // Replaces the content (the old one is deleted).
    void setChild(QWidget *child);
    const Look &look() const { return m_look; }
    void setLook(const Look &look);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QWidget *m_child = nullptr;
    QVBoxLayout *m_layout;
};
