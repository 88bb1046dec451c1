#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

// The toolkit's process-wide error hook. The application object's QApplication::notify override
// catches what an event handler throws and reports it here, with a description of what it was
// doing; handlers can be chained to the one installed before them.
namespace FrameworkErrors {

struct Details
{
    std::exception_ptr error;
    std::optional<QString> stack; // none: the reporter takes the current stack trace
    QString context; // what the toolkit was doing
};

using Handler = std::function<void(const Details &)>;

Handler currentHandler();
void setHandler(Handler handler);
// Hands the details to the installed handler (stderr when none is installed). Never throws.
void report(const Details &details);

} // namespace FrameworkErrors
