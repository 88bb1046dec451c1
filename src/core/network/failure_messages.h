#pragma once

#include <QString>

// The one map from a failure's code to the Persian text the user reads. Codes are compared exactly
// and case-sensitively; the prefixes are tested after the exact codes.
namespace FailureMessages {

// The start-up's and the account, library and catalogue screens' wording, by code group: network
// permission, a refused secure connection, a network failure, no server address, a server that does
// not answer ("HTTP_…", "BOOTSTRAP_ADDRESS_FAIL_…"); fallback for any other code.
QString forCode(const QString &code, const QString &fallback);

// The start-up's text for a home feed that could not be loaded for any other reason.
QString homeUnavailable();

// The title service's wording: one text per topic for a network failure ("NETWORK_TIMEOUT",
// "NETWORK_SOCKET_ERROR", "NETWORK_HTTP_ERROR", "NETWORK_RETRY_EXHAUSTED", "NETWORK_TLS_ERROR"), one
// for every "HTTP_" code and one for any other code.
enum class TitleTopic {
    // The title's details.
    detail,
    // Comments, sending one, and votes on them.
    comments,
    // Votes on the title.
    vote,
    // The download box, play links, episodes and the trailer.
    downloads,
};
QString forTitleCode(TitleTopic topic, const QString &code);

// The texts of the fixed failures of the title service and the updater, by code: the title
// service's answers that cannot be read ("SINGLE_PARSE_ERROR", "COMMENTS_PARSE_ERROR", …) and the
// updater's own failures ("UPDATE_…"); empty for a code that has none.
QString forFixedCode(const QString &code);
// The title's details when the answer is JSON but not an object (a "SINGLE_PARSE_ERROR" worded apart).
QString singleNotAnObject();
// The installer's download stopped on a status that is not a success (%1: the status).
QString updateDownloadStatus(int status);

// The updater's codes.
inline constexpr char kUpdateVersionUnknown[] = "UPDATE_VERSION_UNKNOWN";
inline constexpr char kUpdateAnswerInvalid[] = "UPDATE_ANSWER_INVALID";
inline constexpr char kUpdateLinkMissing[] = "UPDATE_LINK_MISSING";
inline constexpr char kUpdateLinkInvalid[] = "UPDATE_LINK_INVALID";
inline constexpr char kUpdateDownloadFailed[] = "UPDATE_DOWNLOAD_FAILED";
inline constexpr char kUpdateLaunchFailed[] = "UPDATE_LAUNCH_FAILED";

} // namespace FailureMessages
