#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

// A failed call, of the API client or of a service above it: what kind of failure it was, its text
// code ("HTTP_404", "NETWORK_TIMEOUT", "SINGLE_PARSE_ERROR", …), the status and the decoded answer
// for an HTTP status, and the Persian text for the user when the failing service chose one (the
// title service, the start-up and the updater do; the API client leaves the wording to its caller,
// which turns the code into a message through FailureMessages).
class TarvioApiException : public std::runtime_error
{
public:
    enum class Kind {
        // No answer: the connection, the time limit, the retries ("NETWORK_…").
        network,
        // An answer whose status is not a success ("HTTP_…", "BOOTSTRAP_ADDRESS_FAIL_…").
        httpStatus,
        // A code of the client or the service that is neither ("API_BASE_REQUIRED", "ENDPOINT_UNAVAILABLE",
        // "BOOTSTRAP_UNAVAILABLE", …).
        serviceCode,
        // An answer that came but cannot be used ("…_PARSE_ERROR", "BOOTSTRAP_ADDRESS_INVALID", …).
        unreadableAnswer,
    };

    // A failure without a text for the user; the kind follows from the code (kindOfCode).
    explicit TarvioApiException(QString code, std::optional<int> statusCode = std::nullopt, QString body = QString());
    TarvioApiException(Kind kind, QString code, std::optional<int> statusCode = std::nullopt, QString body = QString());

    // A failure with the text its service shows the user; the kind follows from the code unless given.
    static TarvioApiException withMessage(QString code, QString message);
    static TarvioApiException withMessage(Kind kind, QString code, QString message);
    // A failure of a code that has a fixed text in FailureMessages::forFixedCode, with that text.
    static TarvioApiException withFixedMessage(Kind kind, const char *code);
    // This failure (kind, code, status and answer kept) with the text its service shows the user.
    TarvioApiException shownAs(QString shown) const;

    // The kind of a code: "NETWORK_" and "BOOTSTRAP_ADDRESS_UNAVAILABLE" network; "HTTP_" and
    // "BOOTSTRAP_ADDRESS_FAIL_" an HTTP status; "…_PARSE_ERROR", "…_INVALID" and "BOOTSTRAP_UNKNOWN" an
    // unreadable answer; anything else a service code.
    static Kind kindOfCode(const QString &code);

    // The text a failure's service chose for the user when error is such a failure, else fallback
    // (for any other failure, an API client's own among them).
    static QString shownMessage(const std::exception_ptr &error, const QString &fallback);

    Kind kind;
    QString code;
    std::optional<int> statusCode;
    QString body;
    // The text for the user; meaningful only when hasMessage.
    QString message;
    bool hasMessage = false;
};
