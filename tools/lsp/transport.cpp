/*
** transport.cpp - Content-Length framing (see transport.h).
*/
#include "tools/lsp/transport.h"

#include <cctype>

namespace zel::lsp {

namespace {

enum { CHUNK = 65536 };

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

/* The decimal length of a Content-Length value; false unless it is one. */
bool ParseLength(const std::string& value, size_t* n) {
    size_t i = 0, v = 0;
    while (i < value.size() && value[i] == ' ') ++i;
    const size_t first = i;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        // Tested before the digit is added, so v never overflows; any longer value reads as
        // MESSAGE_MAX + 1, which Read answers as too long, even with junk after the digits.
        if (v > MESSAGE_MAX) return *n = MESSAGE_MAX + 1, true; /* far too long */
        v = v * 10 + static_cast<size_t>(value[i] - '0');
    }
    while (i < value.size() && value[i] == ' ') ++i;
    // "12" and " 12 " pass; "", "1 2" and "12a" fail.
    if (i == first || i != value.size()) return false;
    *n = v;
    return true;
}

} // namespace

bool Transport::Fill() {
    // Consumed bytes are dropped only when more input is needed, so they do not pile up in buf_.
    if (at_ > 0) {
        buf_.erase(0, at_);
        at_ = 0;
    }
    char chunk[CHUNK];
    const size_t got = source_(chunk, sizeof chunk);
    buf_.append(chunk, got);
    return got > 0;
}

bool Transport::HeaderLine(std::string* line, bool* tooLong) {
    line->clear();
    for (;;) {
        const size_t nl = buf_.find('\n', at_);
        if (nl != std::string::npos) {
            const size_t len = nl - at_;
            // A line over the limit is still consumed up to its newline, but only its first
            // HEADER_LINE_MAX bytes are kept.
            if (len > HEADER_LINE_MAX) *tooLong = true;
            line->assign(buf_, at_, std::min<size_t>(len, HEADER_LINE_MAX));
            at_ = nl + 1;
            if (!line->empty() && line->back() == '\r') line->pop_back();
            return true;
        }
        // Without a newline, pending bytes past the limit are discarded so the buffer stays
        // bounded while the rest of the line is read.
        if (buf_.size() - at_ > HEADER_LINE_MAX) { /* no end in sight: drop what came */
            *tooLong = true;
            at_ = buf_.size();
        }
        if (!Fill()) return false;
    }
}

bool Transport::Body(size_t n, std::string* out) {
    if (out) out->clear();
    while (n > 0) {
        if (at_ >= buf_.size() && !Fill()) return false;
        const size_t take = std::min(n, buf_.size() - at_);
        if (out) out->append(buf_, at_, take);
        at_ += take;
        n -= take;
    }
    return true;
}

ReadStatus Transport::Read(std::string* body, std::string* why) {
    // A body left from a too-long message is dropped first; input ending inside it ends reading.
    if (skip_ > 0 && !Body(skip_, nullptr)) return READ_END;
    skip_ = 0;
    std::string line;
    bool tooLong = false, haveLength = false, badLength = false;
    size_t length = 0, lines = 0;
    /* blank lines before a header are passed over */
    do {
        if (!HeaderLine(&line, &tooLong)) return READ_END;
    } while (line.empty() && !tooLong);
    for (; !line.empty(); ++lines) {
        /* the body of a message without its length runs into the next
        ** header: the header starts where its length does */
        const size_t lengthAt = Lower(line).find("content-length:");
        // E.g. the line "{}Content-Length: 2" is cut to "Content-Length: 2" and its length is
        // used.
        if (lengthAt != std::string::npos) line.erase(0, lengthAt);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == "content-length") {
            // The last Content-Length in a header decides both the length and whether it is bad.
            haveLength = ParseLength(line.substr(colon + 1), &length);
            badLength = !haveLength;
        }
        if (!HeaderLine(&line, &tooLong)) return READ_END;
    }
    // The whole header is consumed before either error, and no body is read for it.
    if (tooLong || lines > HEADER_LINES) return *why = "the message's header is too long", READ_BAD;
    if (!haveLength || badLength)
        return *why = "the message's header has no valid Content-Length", READ_BAD;
    if (length > MESSAGE_MAX) {
        /* answered now; its body is passed over before the next message */
        skip_ = length;
        *why = "the message is longer than " + std::to_string(MESSAGE_MAX) + " bytes";
        return READ_BAD;
    }
    // A body cut short by the end of input is not handled; reading ends.
    return Body(length, body) ? READ_MESSAGE : READ_END;
}

std::string Transport::Frame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace zel::lsp
