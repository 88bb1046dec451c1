#pragma once

#include "ui/cards/network_cover_image.h"
#include "ui/network_image_loader.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// The picture loads a loader has sent since this log was made, by address: which are still on
// their way and which ended without a picture. Made before the covers it watches ask, it tells
// when a cover's load has come to its end, whatever the cover shows (a failed picture and one still
// on its way both leave the placeholder).
class CoverLoads final : public QObject
{
public:
    explicit CoverLoads(NetworkImageLoader &loader = NetworkImageLoader::shared())
    {
        connect(&loader, &NetworkImageLoader::requestStarted, this, [this](const QString &url) { ++m_open[url]; });
        connect(&loader, &NetworkImageLoader::finished, this, [this](const QString &url, bool ok) {
            --m_open[url];
            if (ok)
                m_failed.remove(url);
            else
                m_failed.insert(url);
        });
    }

    // The address a cover shows, as it gives it to screen readers.
    static QString addressOf(const NetworkCoverImage *cover) { return cover->accessibleDescription(); }

    // The last request for the address ended without a picture, and none is on its way.
    bool failed(const QString &url) const { return m_failed.contains(url) && m_open.value(url) == 0; }
    bool failed(const NetworkCoverImage *cover) const { return failed(addressOf(cover)); }

    // The cover shows its picture, its address is one never fetched, or its load failed.
    bool settled(const NetworkCoverImage *cover) const
    {
        return cover->hasPicture() || !NetworkImageLoader::isFetchable(addressOf(cover)) || failed(cover);
    }

private:
    QHash<QString, int> m_open;
    QSet<QString> m_failed;
};
