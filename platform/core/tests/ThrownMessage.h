// The message a call throws, so that a test can tell which of several refusals it met.
#pragma once

#include <exception>
#include <string>

namespace vorlix::platform::test {

/// The what() text of the exception that call throws, or "no exception".
template <typename Call>
std::string ThrownMessage(Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace vorlix::platform::test
