#pragma once

#include <QColor>
#include <QWidget>
#include <chrono>

namespace Motion {
class Loop;
}

// The busy indicator of every screen: a faint ring with an arc that goes round once a turn while
// the spinner is shown, and stops while it is hidden. The turn runs on Motion, so the global
// duration scale applies (at a scale of 0 the arc stands at its start).
class Spinner final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTurn{900};

    // How the ring is drawn: its stroke width, the colours of the ring and the arc, and the arc's
    // length in degrees.
    struct Look
    {
        qreal stroke;
        QRgb track;
        QRgb arc;
        int sweepDegrees;

        // The browse screens and the search: a primary arc of 100 degrees, the stroke a tenth of the size.
        static Look primary(int size);
        // The account screens: a highlight arc of 110 degrees, the stroke an eleventh of the size.
        static Look highlight(int size);
        // The player: the primary arc on a thin stroke.
        static Look player();
    };

    Spinner(int size, Look look, QWidget *parent = nullptr);
    // The primary look at a size.
    explicit Spinner(int size, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Where the arc starts, in degrees.
    double angle() const;

    int m_size;
    Look m_look;
    Motion::Loop *m_turn;
};
