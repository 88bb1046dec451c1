#pragma once

#include <QWidget>

// A box that reports when the pointer comes in and goes out (moving onto one of its children
// counts as still inside). It holds one content widget filling it, or acts as a plain container.
class HoverRegion final : public QWidget
{
    Q_OBJECT
public:
    explicit HoverRegion(QWidget *parent = nullptr);

    // Puts content inside, filling the region (the region takes ownership).
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    bool isHovered() const { return m_hovered; }

Q_SIGNALS:
    void entered();
    void exited();
    void hoverChanged(bool hovered);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);
    QWidget *m_content = nullptr;
    bool m_hovered = false;
};
