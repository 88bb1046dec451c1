#pragma once

#include <QColor>
#include <QScrollArea>

class QWheelEvent;

// A scroll area for content that may be wider than its place (a wide table in a narrow window):
// it scrolls sideways only. While the content is wider than the view, the vertical wheel and
// Shift+wheel move it sideways too (a plain vertical turn passes on to the page around once the
// content can move no further that way), and a fade over each cut edge shows that more is there
// (the fades are painted by the child "sidewaysFade", which the pointer passes through).
class SidewaysScrollArea final : public QScrollArea
{
    Q_OBJECT
public:
    explicit SidewaysScrollArea(QWidget *parent = nullptr);

    // The colour the cut edges fade into (the content's own background).
    void setFadeColor(const QColor &color);

    static constexpr int kFadeWidth = 56;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Fade;
    void updateFade();

    QColor m_fadeColor;
    Fade *m_fade;
    bool m_fadeLeft = false;
    bool m_fadeRight = false;
};
