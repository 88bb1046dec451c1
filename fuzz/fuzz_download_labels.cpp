// The file title a download box hands to the download manager, from the title, the quality, the
// extra title and the version label of a box (one line each, the version label the rest), and the
// file name the manager builds from it.
#include "core/downloads/download_file_names.h"
#include "core/services/title/download_labels.h"
#include "fuzz_support.h"

#include <QDateTime>

TARVIO_FUZZ_INIT

namespace {

OptionalText part(const QByteArray &line)
{
    return line == "-" ? std::nullopt : OptionalText(QString::fromUtf8(line));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest = Fuzz::bytes(data, size);
    const OptionalText title = part(Fuzz::takeLine(rest));
    const OptionalText quality = part(Fuzz::takeLine(rest));
    const OptionalText extra = part(Fuzz::takeLine(rest));
    const OptionalText version = part(rest);

    const QString fileTitle = DownloadLabels::buildDownloadFileTitle(title, quality, extra, version);
    Fuzz::expect(Fuzz::isWellFormed(fileTitle), "a file title with half a character");
    const qsizetype given = title.value_or(QString()).size() + quality.value_or(QString()).size()
        + extra.value_or(QString()).size() + version.value_or(QString()).size();
    Fuzz::expect(fileTitle.size() <= given + 64, "a file title longer than its parts",
                 QString::number(fileTitle.size()));
    const QString name = DownloadFileNames::buildFileName(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000), fileTitle,
                                                          QStringLiteral("https://cdn.example/f.mkv"));
    Fuzz::expectOneComponent(name, "the file name of a box's title is not one name");
    Fuzz::expect(name.toUtf8().size() <= 255, "the file name of a box's title over 255 bytes",
                 QString::number(name.toUtf8().size()));
    return 0;
}
