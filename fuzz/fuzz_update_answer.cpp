// The update offer and the installer's file name. Input: the Content-Disposition header on the first
// line, the installer's address on the second, then the answer of the update check.
#include "core/json/format_error.h"
#include "core/json/json_text.h"
#include "core/storage/desktop_app_paths.h"
#include "core/services/update/app_update_service.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFileInfo>

TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest = Fuzz::bytes(data, size);
    const QByteArray disposition = Fuzz::takeLine(rest);
    const QUrl address(QString::fromUtf8(Fuzz::takeLine(rest)));
    const QString answer = QString::fromUtf8(rest);

    qint64 offered = 0;
    if (const auto value = JsonText::tryParse(answer); value && value->is_object()) {
        for (const qint64 running : {qint64(0), qint64(10503)}) {
            const AppUpdateInfo info = AppUpdateService::readUpdateInfo(value->get_object(), running);
            Fuzz::expect(info.versionCode >= 0, "a negative offered version");
            Fuzz::expect(!info.updateAvailable
                             || (info.versionCode > 0 && (running == 0 || info.versionCode > running)),
                         "an update offered that is not newer");
            Fuzz::expect(!info.targetDisplayVersion().isEmpty(), "an offer without a version text");
            offered = info.versionCode;
        }
    }

    const QList<QPair<QByteArray, QByteArray>> headers{{QByteArrayLiteral("Content-Disposition"), disposition}};
    QString name;
    try {
        name = AppUpdateService::resolvedFileName(headers, address, offered);
    } catch (const FormatError &) {
        return 0; // a name whose percent-encoding is not UTF-8 fails the download
    }
    Fuzz::expectOneComponent(name, "the installer's file name is not one name");
    const QString folder = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/updates"));
    const QString path = DesktopAppPaths::join(folder, name);
    Fuzz::expect(QFileInfo(path).absolutePath() == folder, "the installer lands outside the updates folder", path);
    return 0;
}
