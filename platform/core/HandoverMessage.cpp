// Messages of the hand-over from a second start to the running instance, and their wire format.
#include "platform/core/HandoverMessage.h"

#include "platform/core/AsciiText.h"
#include "platform/core/Paths.h"
#include "platform/core/VxError.h"

#include <algorithm>
#include <array>

namespace vorlix::platform {

namespace {

constexpr std::string_view kActivate = "ACTIVATE";
constexpr std::string_view kExternalCall = "EXTERNAL_CALL";
// Frames begin with a 4-byte big-endian payload length; Feed and EncodeHandover both use this
// size.
constexpr std::size_t kHeaderBytes = 4;

// Names are matched through EqualsNoCase, so "FILE=x" is accepted like "file=x".
constexpr std::array<std::string_view, 5> kArgumentNames = {"settings", "resultpath", "subpath", "command", "file"};

void CheckArgument(std::string_view argument) {
    // The length is checked first, so an oversized argument is refused without scanning its
    // content.
    if (argument.size() > kHandoverMaxArgumentBytes) {
        throw VxError("Hand-over argument longer than 4096 bytes");
    }
    // A NUL would split the argument into two fields on the wire. The error quotes at most 64
    // bytes of the argument.
    if (argument.find('\0') != std::string_view::npos || !IsHandoverArgument(argument)) {
        throw VxError("Hand-over argument not allowed: '" + std::string(argument.substr(0, 64)) + "'");
    }
}

void CheckProfile(std::string_view profile) {
    if (!IsPlainFolderName(profile)) {
        throw VxError("Hand-over profile name not allowed: '" + std::string(profile.substr(0, 64)) + "'");
    }
}

}  // namespace

HandoverMessage HandoverMessage::Activate() {
    return HandoverMessage{};
}

HandoverMessage HandoverMessage::ExternalCall(std::string profile, const std::vector<std::string>& arguments) {
    HandoverMessage message;
    message.kind = Kind::ExternalCall;
    message.profile = std::move(profile);
    // Unknown names are dropped silently here. Length and NUL checks on the kept arguments happen
    // only in EncodeHandover.
    std::copy_if(arguments.begin(), arguments.end(), std::back_inserter(message.arguments),
                 [](const std::string& argument) { return IsHandoverArgument(argument); });
    return message;
}

bool IsHandoverArgument(std::string_view argument) {
    // The name is the text before the first '=': "file=a=b" has the name "file". An argument with
    // no '=' is refused, and "=x" has an empty name that matches nothing.
    const auto eq = argument.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    const std::string_view name = argument.substr(0, eq);
    return std::any_of(kArgumentNames.begin(), kArgumentNames.end(),
                       [name](std::string_view known) { return EqualsNoCase(name, known); });
}

std::string EncodeHandover(const HandoverMessage& message) {
    std::string payload;
    if (message.kind == HandoverMessage::Kind::Activate) {
        payload = kActivate;
    } else {
        CheckProfile(message.profile);
        if (message.arguments.size() > kHandoverMaxArguments) {
            throw VxError("Hand-over with more than 64 arguments");
        }
        payload = kExternalCall;
        payload += '\0';
        payload += message.profile;
        for (const auto& argument : message.arguments) {
            CheckArgument(argument);
            payload += '\0';
            payload += argument;
        }
    }
    // The length is written most significant byte first. For example, the 8-byte payload
    // "ACTIVATE" gets the header 00 00 00 08.
    const auto size = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    frame.reserve(kHeaderBytes + payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        frame += static_cast<char>((size >> shift) & 0xFF);
    }
    frame += payload;
    return frame;
}

HandoverMessage DecodeHandoverPayload(std::string_view payload) {
    if (payload.size() > kHandoverMaxPayload) {
        throw VxError("Hand-over message too long");
    }
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    for (;;) {
        const auto nul = payload.find('\0', pos);
        // Splits at every NUL, so n NULs give n+1 fields. An empty payload gives one empty field,
        // so fields.front() below always exists. A trailing NUL yields an empty last field, which
        // CheckArgument refuses because it has no '='.
        fields.push_back(payload.substr(pos, nul == std::string_view::npos ? std::string_view::npos : nul - pos));
        if (nul == std::string_view::npos) {
            break;
        }
        pos = nul + 1;
    }
    // ACTIVATE followed by any further field is not an activation; it falls through to the
    // unknown-message error.
    if (fields.front() == kActivate && fields.size() == 1) {
        return HandoverMessage::Activate();
    }
    if (fields.front() != kExternalCall || fields.size() < 2) {
        throw VxError("Unknown hand-over message");
    }
    CheckProfile(fields[1]);
    // fields.size() is at least 2 here, so the subtraction cannot wrap around.
    if (fields.size() - 2 > kHandoverMaxArguments) {
        throw VxError("Hand-over with more than 64 arguments");
    }
    HandoverMessage message;
    message.kind = HandoverMessage::Kind::ExternalCall;
    message.profile = fields[1];
    for (std::size_t i = 2; i < fields.size(); ++i) {
        CheckArgument(fields[i]);
        message.arguments.emplace_back(fields[i]);
    }
    return message;
}

std::vector<HandoverMessage> HandoverParser::Feed(std::string_view bytes) {
    if (failed_) {
        throw VxError("Hand-over connection already failed");
    }
    buffer_.append(bytes);
    std::vector<HandoverMessage> messages;
    std::size_t pos = 0;
    try {
        // pos marks the start of the first unconsumed frame; each round handles one complete
        // frame.
        while (buffer_.size() - pos >= kHeaderBytes) {
            std::uint32_t size = 0;
            for (std::size_t i = 0; i < kHeaderBytes; ++i) {
                size = (size << 8) | static_cast<unsigned char>(buffer_[pos + i]);
            }
            // The declared size is checked before its bytes arrive, so an oversized header fails
            // at once instead of making the buffer grow.
            if (size > kHandoverMaxPayload) {
                throw VxError("Hand-over message too long");
            }
            // An incomplete frame stops the loop; its bytes stay buffered for the next Feed.
            if (buffer_.size() - pos - kHeaderBytes < size) {
                break;
            }
            messages.push_back(DecodeHandoverPayload(std::string_view(buffer_).substr(pos + kHeaderBytes, size)));
            pos += kHeaderBytes + size;
        }
    } catch (const VxError&) {
        // After any bad frame the parser is dead, and every later Feed throws. Messages decoded
        // earlier in this same call are lost with the exception.
        failed_ = true;
        buffer_.clear();
        throw;
    }
    // The consumed frames are removed in a single erase, after the loop rather than once per
    // frame.
    buffer_.erase(0, pos);
    return messages;
}

bool HandoverParser::HasPartialFrame() const {
    // Also true when only 1 to 3 bytes of a header have arrived.
    return !buffer_.empty();
}

}  // namespace vorlix::platform
