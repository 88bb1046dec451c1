#pragma once

#include <QHash>
#include <QList>
#include <QWidget>
#include <algorithm>

// The built tiles of a view that builds only the tiles near its view (the rails' tile row, the
// archive grid), by index. It owns the tiles it holds.
class LazyTileSet
{
public:
    LazyTileSet() = default;
    LazyTileSet(const LazyTileSet &) = delete;
    LazyTileSet &operator=(const LazyTileSet &) = delete;
    ~LazyTileSet() { clear(); }

    QWidget *at(int index) const { return m_tiles.value(index); }
    void insert(int index, QWidget *tile) { m_tiles.insert(index, tile); }
    QList<int> indices() const
    {
        QList<int> out = m_tiles.keys();
        std::sort(out.begin(), out.end());
        return out;
    }
    // Deletes the tiles whose index lies outside from … to.
    void dropOutside(int from, int to)
    {
        for (auto it = m_tiles.begin(); it != m_tiles.end();) {
            if (it.key() < from || it.key() > to) {
                delete it.value();
                it = m_tiles.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Lets go of the tiles whose index lies outside from … to, and hands them over.
    QList<QWidget *> takeOutside(int from, int to)
    {
        QList<QWidget *> out;
        for (auto it = m_tiles.begin(); it != m_tiles.end();) {
            if (it.key() < from || it.key() > to) {
                out.append(it.value());
                it = m_tiles.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
    void clear()
    {
        qDeleteAll(m_tiles);
        m_tiles.clear();
    }
    template<typename F>
    void forEach(F f) const
    {
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
            f(it.key(), it.value());
    }

private:
    QHash<int, QWidget *> m_tiles;
};
