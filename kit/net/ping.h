// Fire-and-forget GET requests (statistics pings): the answer, its body and any error are ignored.
#pragma once

#include <cstddef>
#include <string>

namespace kit {

struct PingOptions {
    double timeout = 15.0;
    // The reply is read up to this many bytes and then dropped.
    std::size_t maxReplyBytes = 64u << 10;
};

// Starts one GET of the address and returns at once. False when the text is not an http or https
// address; then nothing is sent. Safe from any thread.
bool sendPing(const std::string& url, const PingOptions& options = {});

}  // namespace kit
