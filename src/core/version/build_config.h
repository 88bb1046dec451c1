#pragma once

// Settings fixed at build time (CMake cache variables). The signing key is never logged or shown.
namespace BuildConfig {
const char *signingKey();
const char *addressUrl();
const char *apiBaseOverride();
const char *versionText();
int buildNumber();
} // namespace BuildConfig
