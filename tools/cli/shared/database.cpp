/*
** database.cpp - the database the tool asks: the image compiled into the
** library (through the exported functions) or one compiled from a
** description (through the library's entry sequence), and Ask, which
** negotiates the size as a caller does.  Both paths run the library's own
** code; so does an internal key, asked through the same entry sequence.
*/
#include "tools/cli/shared/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <sys/stat.h>

#include <algorithm>

#include "content/content.h"
#include "tools/cli/shared/step_trace.h"
#include "tools/common/echo.h"
#include "tools/common/size_loop.h"

namespace zel::cli {

using namespace zel;

/* content/shipped.zdl, embedded at build time (shipped_description.cpp). */
extern const char kShippedDescription[];
extern const size_t kShippedDescriptionSize;

static const ZEL_ACCESS_FN kExported[FAMILY_COUNT] = {
#define FAMILY(enumerator, name, title, first, last, entryPoint, askedBy) entryPoint,
#include "api/families.def"
};

int32_t Database::Access(int family, DWORD key, const DataBaseQuery* q, DWORD cbBuf, void* pBuf,
                         DWORD* pcbNeeded) const {
    const bool familyKey = family >= 0 && family <= static_cast<int>(FAMILY_SM);
    if (familyKey && shipped) return kExported[family](key, q, cbBuf, pBuf, pcbNeeded);
    /* The entry sequence on the image; an internal key, which no entry point
    ** takes, is looked up and read as the Drv handlers do, with the printer
    ** opened as an entry point would, by the steps with a tracer that
    ** records nothing. */
    if (familyKey)
        return AccessDataBase(img, static_cast<Family>(family), key, q, cbBuf, pBuf, pcbNeeded);
    StepTracer quiet;
    return AccessTraced(*this, family, key, q, cbBuf, pBuf, pcbNeeded, quiet);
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

Answer AskThrough(const AccessCall& call, Query& query, int64_t buffer) {
    const DataBaseQuery q = query.Record();
    SizedValue v = AskSized(
        [&](DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) { return call(&q, cbBuf, pBuf, pcbNeeded); },
        buffer);
    Answer a;
    a.rc = v.rc;
    a.size = v.size;
    a.sizeWritten = v.sizeWritten;
    a.bytes = std::move(v.bytes);
    return a;
}

Answer AskTraced(const Database& db, int family, uint16_t key, Query& query, StepTracer& trace,
                 int64_t buffer) {
    return AskThrough(
        [&](const DataBaseQuery* q, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
            return AccessTraced(db, family, key, q, cbBuf, pBuf, pcbNeeded, trace);
        },
        query, buffer);
}

void LeafRecorder::Leave(int32_t rc) {
    const auto [number, n] = open_.back();
    open_.pop_back();
    if (rc == DBR_OK && walkLeaf_ < 0 && IsLeafKind(NodeKindOf(n))) {
        walkLeaf_ = number;
        walkNode_ = n;
    }
    if (!open_.empty()) return;
    leaf = rc == DBR_OK ? walkLeaf_ : -1;
    leafNode = walkNode_;
    walkLeaf_ = -1;
}

void LeafRecorder::PartLeaf(uint32_t l, int32_t rc, const LeafNode&) {
    parts.resize(l + 1);
    parts[l].rc = rc;
    parts[l].leaf = rc == DBR_OK ? leaf : -1;
}

void LeafRecorder::PartSize(uint32_t l, int32_t rc, DWORD) {
    if (rc != DBR_OK && l < parts.size()) parts[l].rc = rc;
}

void LeafRecorder::PartBytes(uint32_t l, int32_t rc, const uint8_t* bytes, DWORD size) {
    if (l >= parts.size()) return;
    parts[l].rc = rc;
    parts[l].bytes.assign(bytes, bytes + size);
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
