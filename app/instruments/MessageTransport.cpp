// SPDX-License-Identifier: MIT
// What the byte-stream transports share.
#include "MessageTransport.h"

// For example, "OK\r\nNEXT" returns "OK" and leaves "NEXT" pending. A bare line feed gives an
// empty reply.
std::optional<std::string> takeReply(std::string& pending) {
    const size_t end = pending.find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    std::string reply = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (!reply.empty() && reply.back() == '\r')
        reply.pop_back();
    return reply;
}
