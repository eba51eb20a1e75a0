// Sets an environment variable for one test and restores the former state afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vorlix::platform::test {

/// Sets name=value while it lives; afterwards the variable has its former value or is unset again.
class ScopedEnvironmentVariable {
public:
    /// Sets the variable.
    ScopedEnvironmentVariable(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            saved_ = old;
        }
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    /// Restores the variable.
    ~ScopedEnvironmentVariable() {
        if (saved_) {
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace vorlix::platform::test
