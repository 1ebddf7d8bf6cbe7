/*
** key_reads.h - what answering a key reads, worked out from an image: the
** integer and string parameters that some walk of its trees reads (switches,
** guards, computed leaves), whether a walk reads the printer's data or the
** locale, and the largest answer it can give.  The one analysis behind the
** keys header, the reference of the keys (docs/keys.md) and the tools'
** words on what a key needs.
**
** A walk is followed as the engine takes it: a sequence or guarded list goes
** on to its next child only where the child can answer "not found"; a
** switch's cases after its default are never examined; a string switch
** whose first case is a default never reads its parameter.  So a parameter
** listed is read under some settings, and one not listed is read under
** none; how long pIntParams must be for no call of the key to answer
** DBR_NO_PARAM is one more than the largest integer listed.
**
** The special Drv keys read what their handler's lookups read: an option
** list its own leaf's walk, the parameter it varies, the per-item and
** default keys' walks and (0x1011) the reference list's; a command sequence
** every part's walk for key 0x5008 and its computed parts; the parameter
** set its five selector parameters.
*/
#ifndef ZELDB_TOOLS_DSL_KEY_READS_H
#define ZELDB_TOOLS_DSL_KEY_READS_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/image.h"

namespace zel {

/* How a key is answered. */
enum KeyAnswer {
    ANSWER_LEAF,         /* the leaf its walk reaches */
    ANSWER_OPTION_LIST,  /* 20-byte option records */
    ANSWER_COMPOSITE,    /* command parts concatenated */
    ANSWER_PARAMETER_SET /* the 192-byte parameter-set record */
};

struct KeyReads {
    uint16_t key = 0;
    KeyAnswer answer = ANSWER_LEAF;
    std::set<uint32_t> ints;    /* integer parameters some walk reads */
    std::set<uint32_t> strings; /* string parameters some walk reads */
    /* Of ints: those a call without a buffer reads too (the walk to the
    ** leaf, an option list's own walk, every part's walk); the others are
    ** read only by the filling call (computed leaves, per-item keys). */
    std::set<uint32_t> sizingInts;
    bool printerData = false; /* a printer-data switch on some walk */
    bool locale = false;      /* a locale switch on some walk */
    uint32_t smallest = 0;    /* the smallest and largest size of an answer */
    uint32_t largest = 0;
    std::set<uint32_t> leafKinds;     /* kinds of the leaves that can answer */
    std::set<uint32_t> computedKinds; /* computed kinds among them */
    int64_t root = -1;                /* the node its walk starts at, or -1 */

    uint32_t IntParamsNeeded() const { return ints.empty() ? 0 : *ints.rbegin() + 1; }
    uint32_t StringParamsNeeded() const { return strings.empty() ? 0 : *strings.rbegin() + 1; }
};

/* What one key reads; false when no entry point could answer it (not in
** the directory, nor a special key whose table holds it). */
bool ReadsOfKey(const DataBaseImage& img, uint16_t key, KeyReads* out);

/* Every key that can be answered (the directory's and the special Drv
** keys'), in key order. */
std::vector<KeyReads> ReadsOfImage(const DataBaseImage& img);

/* Over a set of keys: the largest answer, and how many integer and string
** parameters a query needs so that none of them answers a missing
** parameter. */
struct ReadsTotal {
    uint32_t largest = 0;
    uint32_t intParams = 0;
    uint32_t stringParams = 0;
};
ReadsTotal TotalOfReads(const std::vector<KeyReads>& keys);

/* "i4, i9, i28" (sorted), "" for none. */
std::string ParamList(const std::set<uint32_t>& params, const char* prefix);

/* The words the keys header and the reference share: what the answer is
** ("uint16", "option list", "computed custom printable area"), its size
** ("8 bytes", "up to 360 bytes", "4 to 360 bytes"), and what it reads
** ("reads i28 (cIntParams 29 or more)", "reads no parameter"). */
std::string AnswerText(const KeyReads& r);
std::string SizeText(const KeyReads& r);
std::string ReadsText(const KeyReads& r);

} // namespace zel

#endif /* ZELDB_TOOLS_DSL_KEY_READS_H */
