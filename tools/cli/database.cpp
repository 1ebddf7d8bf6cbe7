/*
** database.cpp - the database the tool asks: the image compiled into the
** library (through the exported functions) or one compiled from a
** description (through the library's entry sequence), and Ask, which
** negotiates the size as a caller does.  Both paths run the library's own
** code; so does an internal key, asked through the same entry sequence.
*/
#include "tools/cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <sys/stat.h>

#include <algorithm>

#include "content/content.h"
#include "tools/cli/step_trace.h"
#include "tools/common/echo.h"

namespace zel::cli {

using namespace zel;

/* content/shipped.zdl, embedded at build time (shipped_description.cpp). */
extern const char kShippedDescription[];
extern const size_t kShippedDescriptionSize;

static const ZEL_ACCESS_FN kExported[6] = {ZEL_AccessRootDataBase, ZEL_AccessDrvDataBase,
                                           ZEL_AccessLMDataBase,   ZEL_AccessMntDataBase,
                                           ZEL_AccessPADataBase,   ZEL_AccessSMDataBase};

namespace {

/* Observes nothing: the internal key runs the library's compiled steps. */
struct NoTrace {
    void PrinterOpened(bool) {}
    void PrinterClosed() {}
};

} // namespace

int32_t Database::Access(int family, DWORD key, const DataBaseQuery* q, DWORD cbBuf, void* pBuf,
                         DWORD* pcbNeeded) const {
    if (family >= 0 && family < 6 && shipped)
        return kExported[family](key, q, cbBuf, pBuf, pcbNeeded);
    /* The entry sequence on the image; an internal key, which no entry point
    ** takes, is looked up and read as the Drv handlers do, with the printer
    ** opened as an entry point would. */
    NoTrace trace;
    return AccessTraced(*this, family, key, q, cbBuf, pBuf, pcbNeeded, trace);
}

const Names& Database::GetNames() const {
    if (names_) return *names_;
    if (compiled) {
        names_ = std::make_shared<Names>(compiled);
    } else if (shipped) {
        /* The shipped image is what this text compiles to (a test keeps the
        ** checked-in tables equal to it); a failure leaves the numbers. */
        auto c = std::make_shared<CompiledImage>();
        std::vector<Diagnostic> diags;
        if (CompileDescription(std::string(kShippedDescription, kShippedDescriptionSize),
                               "shipped.zdl", c.get(), &diags))
            names_ = std::make_shared<Names>(c);
        else
            names_ = std::make_shared<Names>();
    } else {
        names_ = std::make_shared<Names>();
    }
    return *names_;
}

Database CompileDatabase(const std::string& path, bool werror, const CompileSettings& settings) {
    Database db;
    db.compiled = std::make_shared<CompiledImage>();
    if (!CompileFile(path, db.compiled.get(), werror, settings))
        throw ToolError(EchoText(path, 0) + ": the description does not compile");
    db.view = db.compiled->Image();
    db.img = &db.view;
    db.shipped = false;
    db.name = path;
    return db;
}

Database OpenDatabase(const std::string& imagePath, const CompileSettings& settings) {
    if (!imagePath.empty()) return CompileDatabase(imagePath, false, settings);
    Database db;
    db.img = &kShippedImage;
    db.shipped = true;
    db.name = "the shipped database";
    return db;
}

static const DWORD kUnwritten = 0xFFFFFFFFu;

Answer AskThrough(const AccessCall& call, Query& query, int64_t buffer) {
    Answer a;
    const DataBaseQuery q = query.Record();
    DWORD size = kUnwritten;
    DWORD length = 0; /* bytes of the value, when the call succeeded */
    std::vector<uint8_t> buf;
    if (buffer >= 0) {
        buf.assign(static_cast<size_t>(buffer) + 1, 0);
        a.rc = call(&q, static_cast<DWORD>(buffer), buf.data(), &size);
        if (a.rc == DBR_OK) {
            length = size;
            if (size == kUnwritten) { /* the option-list handler leaves it: ask for the size */
                DWORD probe = kUnwritten;
                length = call(&q, 0, nullptr, &probe) == DBR_MORE_DATA ? probe : 0;
            }
            length = std::min<DWORD>(length, static_cast<DWORD>(buffer));
        }
    } else {
        a.rc = call(&q, 0, nullptr, &size);
        if (a.rc == DBR_MORE_DATA) {
            const DWORD need = size;
            buf.assign(static_cast<size_t>(need) + 1, 0);
            size = kUnwritten;
            a.rc = call(&q, need, buf.data(), &size);
            if (a.rc == DBR_OK) length = size == kUnwritten ? need : std::min(size, need);
        }
    }
    a.sizeWritten = size != kUnwritten;
    a.size = size;
    if (a.rc == DBR_OK) a.bytes.assign(buf.begin(), buf.begin() + length);
    return a;
}

Answer Ask(const Database& db, int family, uint16_t key, Query& query, int64_t buffer,
           bool withShape) {
    const Shape shape = withShape ? ShapeOfAnswer(db, family, key, query) : SHAPE_UNKNOWN;
    Answer a = AskThrough(
        [&](const DataBaseQuery* q, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
            return db.Access(family, key, q, cbBuf, pBuf, pcbNeeded);
        },
        query, buffer);
    a.shape = shape;
    return a;
}

} // namespace zel::cli
