#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPainter;

// Corner radii of a rounded box (logical pixels).
struct CornerRadii
{
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomRight = 0;
    qreal bottomLeft = 0;

    static CornerRadii all(qreal r) { return CornerRadii{r, r, r, r}; }
    bool isZero() const { return topLeft <= 0 && topRight <= 0 && bottomRight <= 0 && bottomLeft <= 0; }
    friend bool operator==(const CornerRadii &, const CornerRadii &) = default;
};

// A network picture over the fixed dark gradient placeholder, scaled to cover its box and placed
// by its alignment, everything clipped to the rounded box. Nothing is drawn over the placeholder
// while the picture loads or when it fails. An optional shade (a vertical gradient, clipped with
// the rest) and an optional overlay widget (filling the box) go on top. A picture has no text of its
// own: screen readers get its address as the cover's accessible description.
//
// Painting is one pixmap: placeholder, picture and shade are composed once per size and picture
// (opaque when the box has no rounded corners), and the last few compositions are reused by the
// covers built after them.
class NetworkCoverImage final : public QWidget
{
    Q_OBJECT
public:
    NetworkCoverImage(const QString &imageUrl, CornerRadii borderRadius, QWidget *overlay, Qt::Alignment alignment,
                      QWidget *parent = nullptr);
    ~NetworkCoverImage() override;

    // A shade darkening towards the bottom: alpha at the top and at the bottom of the box.
    void setBottomShade(int topAlpha, int bottomAlpha);
    // Paints a shade of its own over the picture (and the placeholder), in logical pixels of the
    // box; `key` names that shade among the compositions kept for reuse.
    using ShadePainter = std::function<void(QPainter &, const QRectF &box)>;
    void setShade(const QString &key, ShadePainter paint);

    // Shows another picture: the placeholder until it arrives (at once when the loader holds it).
    void setImageUrl(const QString &imageUrl);

    // Whether the picture has arrived and is drawn (else the placeholder is).
    bool hasPicture() const { return !m_image.isNull(); }

    // The placeholder's two colours, top and bottom.
    static QColor placeholderTop();
    static QColor placeholderBottom();
    // The part of an image of size `image` that covers a box of size `box`, placed by alignment.
    static QRectF coverSource(const QSizeF &image, const QSizeF &box, Qt::Alignment alignment);

Q_SIGNALS:
    // A load of the picture came to its end: it is drawn now (hasPicture), or it failed and the
    // placeholder stays. A picture found in the loader's memory is drawn at once, with no signal.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void request();
    void compose();
    // The box the picture is decoded for: the cover's size in device pixels, rounded up to a step
    // so that small changes of size share one decode.
    QSize decodeBox() const;

    QString m_url;
    CornerRadii m_radius;
    QPointer<QWidget> m_overlay;
    Qt::Alignment m_alignment;
    QImage m_image;
    bool m_failed = false;
    bool m_loading = false; // a load of m_url is under way
    bool m_waitingForSize = false; // asked before the cover had a size: loads when it gets one
    QSize m_box; // the box of the last load asked for
    QString m_shadeKey;
    ShadePainter m_shade;
    QPixmap m_composed; // at the device pixel ratio, for the current size
    quint64 m_generation = 0;
    // The context of the load under way: let go with it when another picture or box is asked for,
    // so that the loader does not decode a picture this cover no longer shows.
    std::unique_ptr<QObject> m_loadContext;
};
