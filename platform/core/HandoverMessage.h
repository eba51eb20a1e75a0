// Messages of the hand-over from a second start to the running instance, and their wire format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::platform {

/// Name of the main window class; the hand-over socket is named after it.
inline constexpr const char* kMainWindowClass = "TformQuandor";
/// Most arguments an external call may carry.
inline constexpr std::size_t kHandoverMaxArguments = 64;
/// Most bytes of one argument.
inline constexpr std::size_t kHandoverMaxArgumentBytes = 4096;
/// Most payload bytes of one frame (all limits above plus the profile and separators).
inline constexpr std::size_t kHandoverMaxPayload = 16 + 256 + kHandoverMaxArguments * (kHandoverMaxArgumentBytes + 1);
/// Byte the receiver answers for every accepted frame.
inline constexpr char kHandoverAck = '\x06';
/// Byte the receiver answers for a refused frame before it closes the connection.
inline constexpr char kHandoverNak = '\x15';

/// One hand-over message: bring the window forward, or execute a command line.
///
/// Wire format, one frame per message: a 4-byte big-endian payload length, then the payload: NUL-
/// separated fields, the first being "ACTIVATE" or "EXTERNAL_CALL". ACTIVATE has no further field;
/// EXTERNAL_CALL has the sender's profile name, then 0 to 64 arguments of at most 4 KiB, each
/// "name=value" with one of the names settings, resultpath, subpath, command, file (any case).
/// The receiver answers every accepted frame with the byte 0x06 and a refused one with 0x15.
struct HandoverMessage {
    /// What the message asks for.
    enum class Kind { Activate, ExternalCall };
    Kind kind = Kind::Activate;
    std::string profile;                 ///< external call: the sender's settings profile
    std::vector<std::string> arguments;  ///< external call: the command-line arguments

    /// Makes an ACTIVATE message.
    static HandoverMessage Activate();
    /// Makes an EXTERNAL_CALL message; arguments with other names are left out (they would be
    /// ignored by the receiver anyway).
    static HandoverMessage ExternalCall(std::string profile, const std::vector<std::string>& arguments);
    /// Equality of all fields.
    bool operator==(const HandoverMessage&) const = default;
};

/// True when the argument's name (the text before its first '=') is one of the five command-line
/// names, compared without regard to ASCII case.
bool IsHandoverArgument(std::string_view argument);
/// The frame of a message; throws VxError when it breaks a limit or the profile is no plain name.
std::string EncodeHandover(const HandoverMessage& message);
/// Reads a payload (the bytes after the length); throws VxError when it is malformed or breaks a limit.
HandoverMessage DecodeHandoverPayload(std::string_view payload);

/// Cuts a byte stream into hand-over messages.
class HandoverParser {
public:
    /// Adds received bytes and returns the messages completed by them; throws VxError on a malformed
    /// or oversized frame, after which the parser stays failed (the connection should be closed).
    std::vector<HandoverMessage> Feed(std::string_view bytes);
    /// True when bytes of an incomplete frame are waiting.
    bool HasPartialFrame() const;

private:
    std::string buffer_;
    bool failed_ = false;
};

}  // namespace vorlix::platform
