#pragma once

#include <QByteArray>
#include <QString>

// The artists directory's tests, of its state and of its view.
namespace ArtistsFixtures {

// A page of "/artistsApp": count artists named "هنرمند n" / "Artist n", from 1.
inline QByteArray artists(int count)
{
    QByteArray out = "[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            out += ",";
        out += QStringLiteral(R"({"persian_name":"هنرمند %1","name":"Artist %1"})").arg(i).toUtf8();
    }
    return out + "]";
}

} // namespace ArtistsFixtures
