#pragma once

#include "ui/cards/network_cover_image.h"
#include "ui/network_image_loader.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>
#include <algorithm>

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
            // A load sent before the log was made ends too: it was never counted as on its way.
            if (m_open.value(url) > 0)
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
    // Every cover under root has settled (with shownOnly, every one shown; a hidden one may never ask).
    bool allSettled(const QWidget *root, bool shownOnly = false) const
    {
        const QList<NetworkCoverImage *> covers = root->findChildren<NetworkCoverImage *>();
        return std::all_of(covers.cbegin(), covers.cend(),
                           [&](const NetworkCoverImage *c) { return (shownOnly && !c->isVisible()) || settled(c); });
    }

private:
    QHash<QString, int> m_open;
    QSet<QString> m_failed;
};
