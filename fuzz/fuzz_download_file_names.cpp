// A download's file name from its title (after the first line) and its address (the first line).
#include "core/downloads/download_file_names.h"
#include "fuzz_support.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

// Runs the naming steps on one title and address: the sanitised title and the extension are
// checked by themselves, then the full name is built from the raw inputs and placed in a folder.
TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest = Fuzz::bytes(data, size);
    const QString url = QString::fromUtf8(Fuzz::takeLine(rest));
    const QString title = QString::fromUtf8(rest);

    const QString clean = DownloadFileNames::sanitizeFileName(title);
    Fuzz::expect(clean.size() <= 120, "a sanitised name over 120 units", QString::number(clean.size()));
    Fuzz::expect(Fuzz::isWellFormed(clean), "a sanitised name with half a character");
    const QString ext = DownloadFileNames::extractExtensionFromUrl(url);
    Fuzz::expect(ext.isEmpty() || (ext.size() >= 2 && ext.size() <= 5), "an extension of a bad length", ext);

    // A fixed time keeps the name the same on each run, so a failing input fails again.
    const QString name =
        DownloadFileNames::buildFileName(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000), title, url);
    Fuzz::expectOneComponent(name, "the download's file name is not one name");
    // Bytes are counted here, not UTF-16 units as above: 100 Persian letters are 100 units but 200
    // bytes.
    Fuzz::expect(name.toUtf8().size() <= DownloadFileNames::kMaxNameBytes, "a file name over 255 bytes",
                 QString::number(name.toUtf8().size()));
    const QString folder = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/downloads"));
    int asked = 0;
    // The callback answers true for the first two paths asked about and false from the third, so
    // numbering is exercised without files on disk.
    const QString path =
        DownloadFileNames::resolveUniquePath(folder, name, [&asked](const QString &) { return ++asked <= 2; });
    Fuzz::expect(QFileInfo(path).absolutePath() == folder, "the download lands outside its folder", path);
    Fuzz::expectOneComponent(QFileInfo(path).fileName(), "a numbered file name is not one name");
    Fuzz::expect(QFileInfo(path).fileName().toUtf8().size() <= DownloadFileNames::kMaxNameBytes,
                 "a numbered file name over 255 bytes", QFileInfo(path).fileName());
    return 0;
}
