/*
** key_reads.cpp - the walks of a key followed as the engine takes them,
** collecting what they read (key_reads.h).  A node's summary depends only
** on the node and the key walked for, so it is worked out once per walk.
*/
#include "tools/dsl/key_reads.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "computed/computed.h"
#include "drv/drv.h"

namespace zel {

namespace {

/* What walking one node for a key can read and reach. */
struct Walk {
    // Parameter numbers read by switches, guards and string cases along the walk. Merges take the
    // union, so a number appears once however many paths read it.
    std::set<uint32_t> ints, strings; /* read on the way to a leaf */
    std::set<uint32_t> computedInts;  /* read by the computed leaves reached */
    bool printerData = false, locale = false;
    // True once some leaf tagged with the key and with a known size is reached. The size fields
    // below mean something only while this is true.
    bool answers = false;               /* some leaf of the key can be reached */
    // Starts true, so an empty walk, or one meeting only leaves of other keys, lets the enclosing
    // sequence go on to its next child.
    bool fallsThrough = true;           /* some setting gives "not found" */
    // Merge takes these from b alone while a has not answered, so the initial zeros never enter a
    // min. For example, a with no answer merged with b at 4..360 gives 4..360.
    uint32_t smallest = 0, largest = 0; /* sizes of the leaves reached */
    uint32_t fewest = 0, most = 0;      /* their element counts */
    std::set<uint32_t> leafKinds, computedKinds;
};

/* Adds what b reads and reaches to a; the fall-through is the caller's. */
void Merge(Walk& a, const Walk& b) {
    a.ints.insert(b.ints.begin(), b.ints.end());
    a.strings.insert(b.strings.begin(), b.strings.end());
    a.computedInts.insert(b.computedInts.begin(), b.computedInts.end());
    a.printerData = a.printerData || b.printerData;
    a.locale = a.locale || b.locale;
    a.leafKinds.insert(b.leafKinds.begin(), b.leafKinds.end());
    a.computedKinds.insert(b.computedKinds.begin(), b.computedKinds.end());
    if (!b.answers) return;
    a.smallest = a.answers ? std::min(a.smallest, b.smallest) : b.smallest;
    a.largest = a.answers ? std::max(a.largest, b.largest) : b.largest;
    a.fewest = a.answers ? std::min(a.fewest, b.fewest) : b.fewest;
    a.most = a.answers ? std::max(a.most, b.most) : b.most;
    a.answers = true;
}

/* Deeper than any image the checker accepts: a malformed one stops here. */
enum { MAX_WALK_DEPTH = 256 };

// Each Walker serves one key. Its memo is indexed by node alone, so a fresh Walker is needed for
// every key walked.
class Walker {
public:
    Walker(const DataBaseImage& img, uint16_t key) : img_(img), key_(key) {}

    // A node reached along several paths, such as copies sharing a block, is walked once and then
    // served from memo_. The guard clauses return before the memo, so their Failed results are not
    // stored.
    Walk Visit(uint32_t node, uint32_t depth = 0) {
        if (node >= img_.nodeCount || img_.nodes == nullptr || depth > MAX_WALK_DEPTH)
            return Failed();
        auto found = memo_.find(node);
        if (found != memo_.end()) return found->second;
        const Walk w = VisitNode(img_.nodes[node], depth);
        memo_[node] = w;
        return w;
    }

private:
    // No reads and no answer, but also no fall-through, so an enclosing sequence or guarded list
    // stops at a bad node instead of searching past it.
    static Walk Failed() {
        Walk w;
        w.fallsThrough = false;
        return w;
    }

    Walk VisitNode(Node n, uint32_t depth) {
        const uint32_t kind = NodeKindOf(n);
        if (IsLeafKind(kind)) return Leaf(n);
        switch (kind) {
        case NODE_SEQUENCE:
        case NODE_GUARD: return Sequence(NodeIndex(n), NodeCount(n), depth);
        case NODE_CASE:
        // Case and default nodes reached directly take their child count from the low 16 bits of
        // info rather than from NodeCount.
        case NODE_DEFAULT: return Sequence(NodeIndex(n), n.info & 0xFFFFu, depth);
        case NODE_GUARDED_LIST: return Guarded(n, depth);
        case NODE_STRING_SWITCH: return StringSwitch(n, depth);
        case NODE_SWITCH:
        case NODE_MASK_SWITCH:
        case NODE_PRINTER_DATA_SWITCH:
        case NODE_LOCALE_SWITCH: return Switch(n, depth);
        default: return Failed();
        }
    }

    // A leaf of another key returns the default Walk, which falls through. A leaf of this key ends
    // the search even when it cannot answer, because no builder exists or StoredLeafSize fails.
    Walk Leaf(Node n) {
        Walk w;
        if (NodeTag(n) != key_) return w;
        w.fallsThrough = false;
        DWORD size = 0;
        if (NodeKindOf(n) == NODE_COMPUTED) {
            // For a computed leaf, NodeCount holds the computed kind's number. Every parameter of
            // that kind other than COMPUTED_NO_PARAM is read by its builder.
            const ComputedKindInfo* k = FindComputedKind(NodeCount(n));
            if (k == nullptr) return w; /* no builder: "not found", nothing read */
            size = k->size;
            for (uint32_t p : k->params)
                if (p != COMPUTED_NO_PARAM) w.computedInts.insert(p);
            w.computedKinds.insert(k->kind);
        } else if (!StoredLeafSize(NodeKindOf(n), NodeCount(n), &size)) {
            return w;
        }
        w.answers = true;
        w.smallest = w.largest = size;
        // The element count feeds fewest and most, which option lists multiply into their record
        // sizes.
        w.fewest = w.most = NodeCount(n);
        w.leafKinds.insert(NodeKindOf(n));
        return w;
    }

    // Children are merged in order up to and including the first that cannot fall through. For
    // example, with A (another key), B (this key) and C, A and B are merged, C is never visited,
    // and the result does not fall through.
    Walk Sequence(uint32_t first, uint32_t count, uint32_t depth) {
        Walk w;
        for (uint32_t i = 0; i < count; i++) {
            const Walk c = Visit(first + i, depth + 1);
            Merge(w, c);
            if (!c.fallsThrough) {
                w.fallsThrough = false;
                break;
            }
        }
        return w;
    }

    /* A guard reads the list's parameter and may not pass; another child
    ** is walked as in a sequence. */
    Walk Guarded(Node list, uint32_t depth) {
        // The list's tag is recorded once per guard child. A guard never stops the loop, since it
        // may not pass. Only a non-guard child that cannot fall through ends it.
        Walk w;
        for (uint32_t i = 0; i < NodeCount(list); i++) {
            const uint32_t child = NodeIndex(list) + i;
            const bool guard =
                child < img_.nodeCount && NodeKindOf(img_.nodes[child]) == NODE_GUARD;
            if (guard) w.ints.insert(NodeTag(list));
            const Walk c = Visit(child, depth + 1);
            Merge(w, c);
            if (!guard && !c.fallsThrough) {
                w.fallsThrough = false;
                break;
            }
        }
        return w;
    }

    /* The cases from first: each target may be taken; none after the
    ** default.  Without a default, no case may match. */
    Walk Cases(uint32_t first, uint32_t count, uint32_t depth, uint32_t caseKind, uint32_t param) {
        // Fall-through starts false and turns true if any examined target can fall through, or if
        // no default was met. The loop also ends past the image or at a node of another kind;
        // range cases count as integer cases.
        Walk w;
        w.fallsThrough = false;
        bool hasDefault = false;
        for (uint32_t i = 0; i < count && !hasDefault; i++) {
            const uint32_t c = first + i;
            if (c >= img_.nodeCount) break;
            const Node cn = img_.nodes[c];
            const uint32_t kind = NodeKindOf(cn);
            // The default is examined and its target merged, but the loop condition stops at it.
            // For example, case C1 then default D, both answering, gives no fall-through; without
            // D the walk falls through.
            hasDefault = kind == NODE_DEFAULT;
            if (!hasDefault && kind != caseKind &&
                !(caseKind == NODE_CASE && kind == NODE_RANGE_CASE))
                break;
            // The string parameter is recorded only when a string case is actually examined, so a
            // switch whose first entry is the default never reads it.
            if (kind == NODE_STRING_CASE) w.strings.insert(param);
            const Walk t = Visit(NodeIndex(cn), depth + 1);
            Merge(w, t);
            w.fallsThrough = w.fallsThrough || t.fallsThrough;
        }
        w.fallsThrough = w.fallsThrough || !hasDefault;
        return w;
    }

    Walk Switch(Node sw, uint32_t depth) {
        // A mask switch points at its mask node, whose own index is where the cases begin. Without
        // that mask node, the walk fails.
        uint32_t first = NodeIndex(sw);
        if (NodeKindOf(sw) == NODE_MASK_SWITCH) {
            if (first >= img_.nodeCount || NodeKindOf(img_.nodes[first]) != NODE_MASK)
                return Failed();
            first = NodeIndex(img_.nodes[first]);
        }
        // The 0 is never recorded: only string cases insert param, and integer switches break at
        // any string case.
        Walk w = Cases(first, NodeCount(sw), depth, NODE_CASE, 0);
        const uint32_t kind = NodeKindOf(sw);
        // Only the integer switches read a numbered parameter. The printer-data and locale
        // switches set flags instead.
        if (kind == NODE_SWITCH || kind == NODE_MASK_SWITCH) w.ints.insert(NodeTag(sw));
        /* a printer without the value takes the last case when it is the
        ** default, and otherwise answers "not found" */
        if (kind == NODE_PRINTER_DATA_SWITCH) w.printerData = w.fallsThrough = true;
        if (kind == NODE_LOCALE_SWITCH) w.locale = true;
        return w;
    }

    Walk StringSwitch(Node sw, uint32_t depth) {
        return Cases(NodeIndex(sw), NodeCount(sw), depth, NODE_STRING_CASE, NodeTag(sw));
    }

    // Held by reference, so the image must outlive the Walker.
    const DataBaseImage& img_;
    uint16_t key_;
    std::map<uint32_t, Walk> memo_;
};

/* The walk of a key from its directory root; false when it has none. */
bool WalkDirectoryKey(const DataBaseImage& img, uint16_t key, Walk* out, int64_t* root) {
    // Searches linearly and walks the first directory entry with this key; later duplicates are
    // ignored. The root is stored only when the caller passes a place for it.
    if (img.directoryKeys == nullptr || img.directoryNodes == nullptr) return false;
    for (uint32_t e = 0; e < img.directoryCount; e++) {
        if (img.directoryKeys[e] != key) continue;
        *out = Walker(img, key).Visit(img.directoryNodes[e]);
        if (root) *root = img.directoryNodes[e];
        return true;
    }
    return false;
}

/* What a walk read goes into the key's record: sizing says whether a call
** without a buffer makes the walk too. */
void Take(KeyReads* r, const Walk& w, bool sizing) {
    // Computed-leaf parameters enter ints but never sizingInts. With sizing false, as for per-item
    // lookups, nothing enters sizingInts at all.
    r->ints.insert(w.ints.begin(), w.ints.end());
    r->ints.insert(w.computedInts.begin(), w.computedInts.end());
    if (sizing) r->sizingInts.insert(w.ints.begin(), w.ints.end());
    r->strings.insert(w.strings.begin(), w.strings.end());
    r->printerData = r->printerData || w.printerData;
    r->locale = r->locale || w.locale;
}

bool ReadsOfLeafKey(const DataBaseImage& img, uint16_t key, KeyReads* r) {
    Walk w;
    if (!WalkDirectoryKey(img, key, &w, &r->root)) return false;
    Take(r, w, true);
    // A leaf key's size is the byte range of its leaves; fewest and most are not used here.
    r->smallest = w.smallest;
    r->largest = w.largest;
    r->leafKinds = w.leafKinds;
    r->computedKinds = w.computedKinds;
    return true;
}

bool ReadsOfOptionList(const DataBaseImage& img, const OptionListRow& row, KeyReads* r) {
    // A nonzero category fixes the size from that category's item count without any walk, so root
    // stays -1. Otherwise the key's own walk gives element counts from fewest to most, each
    // multiplied by OPTION_RECORD_SIZE.
    if (row.listCategory != 0) {
        uint32_t entry = 0;
        if (!FindOptionCategory(&img, row.listCategory, &entry)) return false;
        r->smallest = r->largest = OPTION_RECORD_SIZE * img.optionItemCounts[entry];
    } else {
        Walk w;
        if (!WalkDirectoryKey(img, row.key, &w, &r->root)) return false;
        Take(r, w, true);
        r->smallest = OPTION_RECORD_SIZE * w.fewest;
        r->largest = OPTION_RECORD_SIZE * w.most;
    }
    if (row.variedParam != OPTION_LIST_NO_PARAM) r->ints.insert(row.variedParam);
    const uint16_t lookups[] = {row.itemKeys[0], row.itemKeys[1], row.itemKeys[2], row.referenceKey,
                                row.defaultKey};
    // Zero keys and keys missing from the directory are skipped silently. The others add reads,
    // but their sizes never affect this record.
    for (uint16_t k : lookups) {
        Walk w;
        if (k != 0 && WalkDirectoryKey(img, k, &w, nullptr)) Take(r, w, false);
    }
    return true;
}

bool ReadsOfComposite(const DataBaseImage& img, uint16_t key, KeyReads* r) {
    uint32_t entry = 0;
    if (!FindCompositeRow(&img, key, &entry)) return false;
    // Part sizes add up. For example, parts of 4..4 and 2..10 bytes give 6..14. A part
    // CompositePartNode rejects ends the loop, keeping the sums so far. Only computed kinds are
    // kept, not leaf kinds.
    for (uint32_t l = 0; l < img.compositePartCounts[entry]; l++) {
        uint32_t node = 0;
        if (!CompositePartNode(&img, entry, l, &node)) break;
        const Walk w = Walker(img, DRV_KEY_COMMAND_PART).Visit(node);
        Take(r, w, true);
        r->smallest += w.smallest;
        r->largest += w.largest;
        r->computedKinds.insert(w.computedKinds.begin(), w.computedKinds.end());
    }
    return true;
}

// No walk is made: the selector parameters and the record size are fixed.
bool ReadsOfParameterSet(const DataBaseImage& img, KeyReads* r) {
    ParameterSetPart parts[PARAMETER_SET_PARTS];
    if (img.parameterSetSelectors == nullptr || !ParameterSetParts(&img, parts)) return false;
    r->ints.insert(std::begin(kParameterSetSelectorParams), std::end(kParameterSetSelectorParams));
    r->smallest = r->largest = PARAMETER_SET_RECORD_SIZE;
    return true;
}

/* Keys that some entry point or handler asks: a family's range or the
** internal block. */
bool AskedKey(uint16_t key) {
    // Accepts a nonzero low 12 bits with a top nibble of 6 or less. For example, 0x1011 passes,
    // while 0x1000 and 0x7001 fail.
    const uint16_t block = key >> 12;
    return (key & 0x0FFF) != 0 && block <= 6;
}

} // namespace

// The record is reset first, so a false return still leaves key set and everything else at its
// defaults. answer is set before the lookup that may fail.
bool ReadsOfKey(const DataBaseImage& img, uint16_t key, KeyReads* out) {
    *out = KeyReads();
    out->key = key;
    if (!AskedKey(key)) return false;
    // Only keys with top nibble 1 consult the Drv routing; every other key is walked as an
    // ordinary leaf key.
    const DrvRoute route = (key >> 12) == 1 ? DrvRouteOf(key) : DRV_ROUTE_ORDINARY;
    switch (route) {
    case DRV_ROUTE_OPTION_LIST: {
        out->answer = ANSWER_OPTION_LIST;
        const OptionListRow* row = FindOptionListRow(key);
        return row != nullptr && ReadsOfOptionList(img, *row, out);
    }
    case DRV_ROUTE_COMPOSITE:
        out->answer = ANSWER_COMPOSITE;
        return ReadsOfComposite(img, key, out);
    case DRV_ROUTE_PARAMETER_SET:
        out->answer = ANSWER_PARAMETER_SET;
        return ReadsOfParameterSet(img, out);
    default: return ReadsOfLeafKey(img, key, out);
    }
}

std::vector<KeyReads> ReadsOfImage(const DataBaseImage& img) {
    // The set removes duplicates and yields keys in ascending order. Keys for which ReadsOfKey
    // returns false are dropped from the result.
    std::set<uint16_t> keys;
    for (uint32_t e = 0; img.directoryKeys != nullptr && e < img.directoryCount; e++)
        keys.insert(img.directoryKeys[e]);
    uint32_t rows = 0;
    const OptionListRow* list = OptionListRows(&rows);
    // The option-list rows come from OptionListRows, not from the image, so their keys are tried
    // against every image.
    for (uint32_t i = 0; i < rows; i++) keys.insert(list[i].key);
    for (uint32_t e = 0; img.compositeKeys != nullptr && e < img.compositeCount; e++)
        keys.insert(img.compositeKeys[e]);
    keys.insert(0x101E);
    std::vector<KeyReads> out;
    for (uint16_t key : keys) {
        KeyReads r;
        if (ReadsOfKey(img, key, &r)) out.push_back(r);
    }
    return out;
}

ReadsTotal TotalOfReads(const std::vector<KeyReads>& keys) {
    ReadsTotal t;
    for (const KeyReads& k : keys) {
        // Each total is the maximum over the remaining keys. intParams is the largest
        // highest-index-plus-one, so keys reading i28 and i4 give 29.
        if ((k.key >> 12) == 5) continue; /* internal: asked by the library alone */
        t.largest = std::max(t.largest, k.largest);
        t.intParams = std::max(t.intParams, k.IntParamsNeeded());
        t.stringParams = std::max(t.stringParams, k.StringParamsNeeded());
    }
    return t;
}

std::string ParamList(const std::set<uint32_t>& params, const char* prefix) {
    std::string s;
    // The set's order makes the list ascending. The separator is added only once s holds
    // something.
    for (uint32_t p : params)
        s += (s.empty() ? "" : ", ") + std::string(prefix) + std::to_string(p);
    return s;
}

std::string AnswerText(const KeyReads& r) {
    switch (r.answer) {
    case ANSWER_OPTION_LIST: return "option list";
    case ANSWER_COMPOSITE: return "command sequence";
    case ANSWER_PARAMETER_SET: return "parameter-set record";
    default: break;
    }
    std::string s;
    // Computed leaves are skipped here and named from computedKinds below. A kind with no spelling
    // shows as "?".
    for (uint32_t kind : r.leafKinds) {
        if (kind == NODE_COMPUTED) continue;
        const char* name = NodeKindSpelling(kind);
        s += (s.empty() ? "" : " or ") + std::string(name ? name : "?");
    }
    for (uint32_t kind : r.computedKinds)
        s +=
            (s.empty() ? "computed " : " or computed ") + std::string(FindComputedKind(kind)->name);
    return s.empty() ? "no leaf" : s;
}

std::string SizeText(const KeyReads& r) {
    // A largest of 0 reads "none" whatever smallest holds. For example, 4 and 360 give "4 to 360
    // bytes", 0 and 360 give "up to 360 bytes", and 8 and 8 give "8 bytes".
    if (r.largest == 0) return "none";
    if (r.smallest == r.largest) return std::to_string(r.largest) + " bytes";
    if (r.smallest == 0) return "up to " + std::to_string(r.largest) + " bytes";
    return std::to_string(r.smallest) + " to " + std::to_string(r.largest) + " bytes";
}

std::string ReadsText(const KeyReads& r) {
    // For example, ints {28} with no strings gives "reads i28 (cIntParams 29 or more)". The comma
    // appears only when both lists are present.
    if (r.ints.empty() && r.strings.empty()) return "reads no parameter";
    std::string s = "reads";
    if (!r.ints.empty())
        s += " " + ParamList(r.ints, "i") + " (cIntParams " + std::to_string(r.IntParamsNeeded()) +
             " or more)";
    if (!r.strings.empty())
        s += std::string(r.ints.empty() ? " " : ", ") + ParamList(r.strings, "s") +
             " (cStringParams " + std::to_string(r.StringParamsNeeded()) + " or more)";
    return s;
}

} // namespace zel
