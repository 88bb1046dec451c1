// Version texts: the platform's version and build number (first two lines) and any version text or
// JSON value (the rest).
#include "core/json/json_text.h"
#include "core/version/app_versioning.h"
#include "fuzz_support.h"

// Drives the version readers along two paths: the package's version and build number, and a free
// text that is also tried as JSON. No path may give a negative version code.
TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest = Fuzz::bytes(data, size);
    PackageInfo info;
    // takeLine() cuts each line off rest, so the order of these calls decides which part is which.
    // Input without a line break is all version and leaves the others empty.
    info.version = QString::fromUtf8(Fuzz::takeLine(rest));
    info.buildNumber = QString::fromUtf8(Fuzz::takeLine(rest));
    const AppPackageVersion v = AppVersioning::fromPackageInfo(info);
    Fuzz::expect(v.versionCode >= 0, "a negative version code", QString::number(v.versionCode));
    Fuzz::expect(v.version == v.version.trimmed(), "the version is not trimmed");

    const QString text = QString::fromUtf8(rest);
    const qint64 code = AppVersioning::parseVersionCode(text);
    Fuzz::expect(code >= 0, "a negative version code", text);
    Fuzz::expect(!AppVersioning::formatVersionCode(code).isEmpty(), "a version code without a text");
    // The result is dropped; the call only has to return.
    AppVersioning::displayVersion(text);
    if (const auto value = JsonText::tryParse(text))
        Fuzz::expect(AppVersioning::parseVersionCode(*value) >= 0, "a negative version code from JSON", text);
    return 0;
}
