#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class Spinner;

// An SVG icon drawn size by size in one colour (only the drawing's shape counts).
class PanelSvgIcon : public QWidget
{
    Q_OBJECT
public:
    PanelSvgIcon(QString asset, int size, QColor color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_asset;
    QColor m_color;
};

// The amber spinner of the panel screens' loading states (named "panelSpinner").
Spinner *panelSpinner(int size = 34);

// Text from the server drawn as plain text (markup shows as its characters), wrapped, each
// paragraph laid out in its own direction and aligned to the right edge (or centred). The text is
// only painted, so it is also the widget's accessible name, which a screen reader reads out.
class PanelParagraphs : public QWidget
{
    Q_OBJECT
public:
    PanelParagraphs(QString text, QFont font, QColor color, QWidget *parent = nullptr);
    void setText(const QString &text);
    // At most this many lines, the last one cut with an ellipsis (0: no limit).
    void setMaxLines(int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    int m_maxLines = 0;
};

// A small pill with the amber spinner over the bottom centre of a list while its next page loads.
// It follows the host's size; the screen shows and hides it.
class PanelLoadingMoreOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit PanelLoadingMoreOverlay(QWidget *host);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
};

// A wrapping block of plain text at the right edge in one of the kit's colours (the colour goes
// through the label's own style sheet, which the application's style sheet would otherwise win over).
QLabel *panelLabel(const QString &text, const QFont &font, QRgb color);
void panelSetLabelColor(QLabel *label, QRgb color);

// A centred amber spinner filling the place it is put in.
QWidget *panelCentredSpinner(int size = 34);
