// Fuzz target: arbitrary bytes through the hand-over parser, fed in two chunks.
#include "platform/core/HandoverMessage.h"

#include "platform/core/VxError.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlix::platform;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HandoverParser parser;
    try {
        const std::size_t half = size / 2;
        auto messages = parser.Feed(bytes.substr(0, half));
        for (auto& message : parser.Feed(bytes.substr(half))) {
            messages.push_back(std::move(message));
        }
        // Every accepted message encodes and parses back to itself.
        for (const auto& message : messages) {
            HandoverParser again;
            const auto back = again.Feed(EncodeHandover(message));
            if (back.size() != 1 || !(back[0] == message)) {
                std::abort();
            }
        }
    } catch (const VxError&) {
    }
    return 0;
}
