#pragma once

#include <QColor>
#include <QScrollArea>
#include <optional>

class QWheelEvent;

// A scroll area for content that may be wider than its place (a wide table in a narrow window):
// it scrolls sideways only. While the content is wider than the view, the vertical wheel and
// Shift+wheel move it sideways too (a plain vertical turn passes on to the page around once the
// content can move no further that way), a fade over each cut edge shows that more is there (the
// fades are painted by the child "sidewaysFade", which the pointer passes through), and an arrow
// button beside that edge ("sidewaysArrowLeft", "sidewaysArrowRight"), in a margin the view leaves
// on both sides while its content is cut, points there and moves the content that way.
class SidewaysScrollArea final : public QScrollArea
{
    Q_OBJECT
public:
    explicit SidewaysScrollArea(QWidget *parent = nullptr);

    // Keeps the content as wide as the view, and never narrower than width (then it is cut and
    // scrolls sideways).
    void setContentMinimumWidth(int width);
    // The colour the cut edges fade into (the content's own background).
    void setFadeColor(const QColor &color);
    // How far from the top the arrows stand (their centre), e.g. in a table's header row.
    void setArrowCentreY(int y);
    // Keeps the view this far (px) from the content's far end in reading order, also as the view
    // or the content changes width; the user's scrolling moves it. 0 shows the far end.
    void setDistanceFromEnd(int distance);
    int distanceFromEnd() const;

    static constexpr int kFadeWidth = 56;
    static constexpr int kArrowSize = 34;
    // Between an arrow and the view's edge.
    static constexpr int kArrowGap = 6;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Fade;
    class Arrow;
    void updateFade();
    // One arrow's step: towards the left edge or the right one.
    void step(bool towardsLeft);

    QColor m_fadeColor;
    Fade *m_fade;
    Arrow *m_arrowLeft;
    Arrow *m_arrowRight;
    int m_arrowCentreY = -1;
    // The content's least width, when the area sizes its content.
    std::optional<int> m_contentMinimum;
    bool m_fadeLeft = false;
    bool m_fadeRight = false;
    // The distance kept from the far end, when one is kept.
    std::optional<int> m_fromEnd;
    bool m_applyingEnd = false;
};
