/*
** transport.h - the protocol's framing: each message a header of
** "Name: value" lines (Content-Length required), an empty line, and a body
** of exactly that many bytes.
**
** Reading never trusts the peer: a header line is at most HEADER_LINE_MAX
** bytes and a header at most HEADER_LINES lines, a body at most
** MESSAGE_MAX bytes.  A header without a usable Content-Length, or one that
** announces a body past the limit (which is read and dropped), is a bad
** message: the caller answers it as an error and reads on.
*/
#ifndef ZELDB_TOOLS_LSP_TRANSPORT_H
#define ZELDB_TOOLS_LSP_TRANSPORT_H

#include <cstddef>
#include <functional>
#include <string>

namespace zel::lsp {

enum : size_t { HEADER_LINE_MAX = 1024, HEADER_LINES = 16, MESSAGE_MAX = 64u << 20 };

enum ReadStatus { READ_MESSAGE, READ_BAD, READ_END };

/* Fills at most n bytes; 0 at the end of the input. */
typedef std::function<size_t(char* buf, size_t n)> ByteSource;

class Transport {
public:
    explicit Transport(ByteSource source) : source_(std::move(source)) {}
    /* The next message's body, or READ_BAD with *why, or READ_END. */
    ReadStatus Read(std::string* body, std::string* why);
    /* Whether bytes of a next message are already read in. */
    bool Buffered() const { return at_ < buf_.size(); }

    /* A body framed for writing. */
    static std::string Frame(const std::string& body);

private:
    ByteSource source_;
    std::string buf_;
    size_t at_ = 0;
    size_t skip_ = 0; /* the body of a message too long, still to pass over */
    bool Fill();
    /* One header line without its CR LF; false at the end of the input. */
    bool HeaderLine(std::string* line, bool* tooLong);
    /* n bytes of body into *out (null: dropped); false at the end. */
    bool Body(size_t n, std::string* out);
};

} // namespace zel::lsp

#endif /* ZELDB_TOOLS_LSP_TRANSPORT_H */
