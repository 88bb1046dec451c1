#pragma once

#include <QList>
#include <QWidget>
#include <optional>

class QVBoxLayout;

// A place in a column of the title page for a part that is made again only when what it shows
// changes. It stands in the column as one box without margins around what it holds, hidden while it
// holds nothing, so that the column lays the part out as if it stood there itself.
class PartSlot final : public QWidget
{
public:
    explicit PartSlot(int spacing = 0, QWidget *parent = nullptr);

    // Replaces what the slot holds: the parts it held are deleted, except those that were taken out
    // of it (given another parent) before.
    void fill(const QList<QWidget *> &parts);

private:
    QVBoxLayout *m_column;
};

// What a part was last made for: `changes` tells whether another value needs it made again.
template<typename Key>
class ShownKey
{
public:
    bool changes(const Key &key)
    {
        if (m_key && *m_key == key)
            return false;
        m_key = key;
        return true;
    }

private:
    std::optional<Key> m_key;
};
