#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// The live search's small views.
namespace LiveSearchParts {

enum class Glyph {
    close,
    search,
    clear,
    explore,
    film,
    chevronLeft,
};
// Draws a line glyph centred in rect.
void paintGlyph(QPainter &painter, const QRectF &rect, Glyph glyph, const QColor &color);

// A button showing only a glyph: round and filled (the close button) or plain (the clear button).
class GlyphButton final : public QWidget
{
public:
    GlyphButton(Glyph glyph, bool circle, const QString &tooltip, std::function<void()> onTap,
                QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Glyph m_glyph;
    bool m_circle;
    bool m_hovered = false;
    std::function<void()> m_onTap;
};

// A glyph without action.
class GlyphView final : public QWidget
{
public:
    GlyphView(Glyph glyph, int size, const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    QColor m_color;
};

// The thumbnail of a result: the picture scaled to cover 44 x 62, a film glyph when there is no
// picture or it fails to load.
class SearchPoster final : public QWidget
{
public:
    explicit SearchPoster(const std::optional<QString> &imageUrl, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(44, 62); }
    // Whether a picture is shown (false: the film glyph).
    bool hasPicture() const { return !m_image.isNull(); }
    void setImage(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

// A result row, clickable as a whole.
class ResultRow final : public QWidget
{
public:
    ResultRow(qint64 postId, const QString &title, const QString &subtitle, const std::optional<QString> &imageUrl,
              std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_hovered = false;
    std::function<void()> m_onTap;
};

} // namespace LiveSearchParts
