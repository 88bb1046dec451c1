#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QString>

// The small painted controls of the window chrome (top bar, mega menu, sidebar, caption bar).
namespace ChromeControls {

// A resource icon drawn at size × size logical pixels in one colour.
QPixmap icon(const QString &resource, int size, const QColor &color, qreal devicePixelRatio);
// The logo image of the chrome.
QPixmap logo();
// Resource path of a named icon of assets/icons (e.g. "ic_search").
QString iconPath(const QString &name);

// A button that paints itself and shows the pointing-hand cursor; hovered() follows the pointer.
// Tab reaches it; Return and Space press it; it wears the focus ring (along corners of
// focusRingRadius) over what it paints while the keyboard focus is on it. The arrow keys are left
// to the row or column it stands in.
class PaintedButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PaintedButton(QWidget *parent = nullptr);
    bool hovered() const { return m_hovered; }
    // For owners that move controls under a resting pointer (which then gets no enter or leave).
    void setHovered(bool hovered);
    // The corners of the focus ring (those of the shape the button paints).
    void setFocusRingRadius(qreal radius);

Q_SIGNALS:
    void hoverChanged(bool hovered);

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_hovered = false;
    qreal m_ringRadius = 12;
};

// The logo in a box of the given size on a rounded (12) tap surface; inert when not tappable.
class LogoBadge : public PaintedButton
{
    Q_OBJECT
public:
    explicit LogoBadge(QWidget *parent = nullptr);
    void setTappable(bool tappable);
    bool tappable() const { return m_tappable; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_tappable = false;
};

// A pill 46 high: an icon (20), a gap of 8 and a label; the inset on both sides. The label is
// cut with an ellipsis beyond maxLabelWidth when one is set.
class Pill : public PaintedButton
{
    Q_OBJECT
public:
    enum class Style { category, action };
    Pill(Style style, QString iconName, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setHorizontalInset(int inset);
    void setMaxLabelWidth(int width)
    {
        m_maxLabelWidth = width;
        updateGeometry();
    }
    // The label as drawn (after the ellipsis).
    QString shownLabel() const;
    int preferredWidth() const;
    QSize sizeHint() const override { return {preferredWidth(), kHeight}; }

    static constexpr int kHeight = 46;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    QString m_iconName;
    int m_inset = 16;
    int m_maxLabelWidth = -1;
};

// A 52 × 44 button holding an icon (22) turned by `turn` radians about its centre.
class IconOnlyButton : public PaintedButton
{
    Q_OBJECT
public:
    IconOnlyButton(QString iconName, QString tooltip, double turn = 0, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {52, 44}; }
    double turn() const { return m_turn; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
    double m_turn;
};

} // namespace ChromeControls
