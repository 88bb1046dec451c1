#pragma once

#include <QScrollArea>

// A vertically scrolling page whose content is as wide as the view and as tall as its layout asks
// for that width. Unlike a resizable QScrollArea it honours height-for-width children (the hero
// slider, wrapped text), which would otherwise be squeezed to their minimum height.
class WidthFittedScrollArea final : public QScrollArea
{
    Q_OBJECT
public:
    explicit WidthFittedScrollArea(QWidget *parent = nullptr);

    // Replaces the content (the old one is deleted).
    void setContent(QWidget *content);
    // Sizes the content again for the current width.
    void fitContent();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
