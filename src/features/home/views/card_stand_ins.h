#pragma once

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include "ui/network_image_loader.h"

// Stand-ins for the shared cover picture and rating label while those are not in the tree yet: the
// cover draws its placeholder gradient and the picture from the shared loader over it, scaled to
// cover and placed at the top centre; the rating label draws the value large and the suffix small.
// The hero slider creates them only through these two functions.
namespace CardStandIns {

class Cover final : public QWidget
{
public:
    Cover(QString url, qreal radius, QWidget *parent) : QWidget(parent), m_url(std::move(url)), m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (!m_url.trimmed().isEmpty())
            NetworkImageLoader::shared().load(m_url, this, [this](const QImage &image) {
                m_image = image;
                update();
            });
    }
    QString url() const { return m_url; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0xFF1C232B));
        g.setColorAt(1, QColor(0xFF0B0F13));
        p.fillPath(clip, g);
        if (m_image.isNull())
            return;
        p.setClipPath(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal scale = std::max(width() / qreal(m_image.width()), height() / qreal(m_image.height()));
        const QSizeF drawn = QSizeF(m_image.size()) * scale;
        p.drawImage(QRectF((width() - drawn.width()) / 2, 0, drawn.width(), drawn.height()), m_image);
    }

private:
    QImage m_image;
    QString m_url;
    qreal m_radius;
};

inline QWidget *makeCover(const QString &url, qreal radius, QWidget *parent)
{
    return new Cover(url, radius, parent);
}

class Rating final : public QWidget
{
public:
    Rating(QString text, QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QStringList pieces = text.split(QLatin1Char('/'));
        m_value = pieces.value(0);
        if (pieces.size() >= 2)
            m_suffix = QLatin1Char('/') + pieces.mid(1).join(QLatin1Char('/'));
        m_valueFont.setPixelSize(18);
        m_valueFont.setWeight(QFont::Medium);
        m_suffixFont.setPixelSize(10);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        const QFontMetrics v(m_valueFont), s(m_suffixFont);
        return QSize(v.horizontalAdvance(m_value) + s.horizontalAdvance(m_suffix) + 2, v.height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(Qt::white);
        const QFontMetrics v(m_valueFont), s(m_suffixFont);
        p.setFont(m_valueFont);
        p.drawText(0, v.ascent(), m_value);
        p.setFont(m_suffixFont);
        p.drawText(v.horizontalAdvance(m_value), v.ascent(), m_suffix);
    }

private:
    QString m_value;
    QString m_suffix;
    QFont m_valueFont;
    QFont m_suffixFont;
};

inline QWidget *makeRating(const QString &text, QWidget *parent)
{
    return new Rating(text, parent);
}

} // namespace CardStandIns
