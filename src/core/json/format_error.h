#pragma once

#include <stdexcept>
#include <string>

// Text that is not in the expected format (invalid JSON, undecodable bytes).
class FormatError : public std::runtime_error
{
public:
    explicit FormatError(const std::string &what) : std::runtime_error(what) { }
};
