// The framework's exception class: failures of user actions and bad input carry an English message.
#pragma once

#include <stdexcept>
#include <string>

namespace vorlix::platform {

/// Exception thrown for failed user actions, bad input and failed file writes; what() is the English message.
class VxError : public std::runtime_error {
public:
    /// Makes an error that carries the message text.
    explicit VxError(const std::string& message) : std::runtime_error(message) {}
    /// Makes an error that carries the message text.
    explicit VxError(const char* message) : std::runtime_error(message) {}
};

}  // namespace vorlix::platform
