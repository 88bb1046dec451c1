#pragma once

// Settings fixed at build time (CMake cache variables). The signing key is never logged or shown.
namespace BuildConfig {
const char *signingKey();
const char *addressUrl();
const char *apiBaseOverride();
const char *versionText();
// The desktop entry's name without ".desktop" (and the name of the program's icon).
const char *desktopId();
int buildNumber();
} // namespace BuildConfig
