/*
 * Builds failures that carry a code, a kind and sometimes a text for the user, and reads that text
 * back. kindOfCode sorts codes by their prefix or suffix, the factories attach a text and set
 * hasMessage, and shownMessage relies on that flag to choose between the text and the caller's
 * fallback.
 */
#include "core/network/tarvio_api_exception.h"

#include "core/network/failure_messages.h"

TarvioApiException::TarvioApiException(QString code, std::optional<int> statusCode, QString body)
    : TarvioApiException(kindOfCode(code), std::move(code), statusCode, std::move(body))
{ }

// The base class is initialised before the members, so what() gets its copy of the code before the
// code is moved into its field.
TarvioApiException::TarvioApiException(Kind kind, QString code, std::optional<int> statusCode, QString body)
    : std::runtime_error(code.toStdString()), kind(kind), code(std::move(code)), statusCode(statusCode),
      body(std::move(body))
{ }

TarvioApiException TarvioApiException::withMessage(QString code, QString message)
{
    // Worked out in a statement of its own because the next line moves the code away.
    const Kind kind = kindOfCode(code);
    return withMessage(kind, std::move(code), std::move(message));
}

TarvioApiException TarvioApiException::withMessage(Kind kind, QString code, QString message)
{
    TarvioApiException failure(kind, std::move(code));
    failure.message = std::move(message);
    failure.hasMessage = true;
    return failure;
}

TarvioApiException TarvioApiException::withFixedMessage(Kind kind, const char *code)
{
    const QString text = QString::fromLatin1(code);
    return withMessage(kind, text, FailureMessages::forFixedCode(text));
}

TarvioApiException TarvioApiException::shownAs(QString shown) const
{
    // Works on a copy, so the original failure keeps its own message, and what() still gives the
    // code.
    TarvioApiException failure(*this);
    failure.message = std::move(shown);
    failure.hasMessage = true;
    return failure;
}

// The first match wins, so prefixes beat suffixes: "HTTP_INVALID" would be httpStatus, while
// "BOOTSTRAP_ADDRESS_INVALID" passes both prefix tests and is unreadableAnswer.
TarvioApiException::Kind TarvioApiException::kindOfCode(const QString &code)
{
    if (code.startsWith(QLatin1String("NETWORK_")) || code == u"BOOTSTRAP_ADDRESS_UNAVAILABLE")
        return Kind::network;
    if (code.startsWith(QLatin1String("HTTP_")) || code.startsWith(QLatin1String("BOOTSTRAP_ADDRESS_FAIL_")))
        return Kind::httpStatus;
    if (code.endsWith(QLatin1String("_PARSE_ERROR")) || code.endsWith(QLatin1String("_INVALID"))
        || code == u"BOOTSTRAP_UNKNOWN")
        return Kind::unreadableAnswer;
    return Kind::serviceCode;
}

QString TarvioApiException::shownMessage(const std::exception_ptr &error, const QString &fallback)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!error)
        return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const TarvioApiException &e) {
        return e.hasMessage ? e.message : fallback;
    } catch (...) {
        return fallback;
    }
}
