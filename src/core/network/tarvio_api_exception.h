#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

// A failed API call: a text code ("HTTP_404", "NETWORK_TIMEOUT", …), the status for the HTTP_
// codes, and the decoded answer for them (empty otherwise).
class TarvioApiException : public std::runtime_error
{
public:
    explicit TarvioApiException(QString code, std::optional<int> statusCode = std::nullopt, QString body = QString())
        : std::runtime_error(code.toStdString()), code(std::move(code)), statusCode(statusCode), body(std::move(body))
    {
    }

    QString code;
    std::optional<int> statusCode;
    QString body;
};
