/*
** check_tables.cpp - the tables beside the nodes: each present where it
** counts elements, the directory, the composites, the option categories, the
** parameter-set selector rows, and the values the Drv reads into a fixed
** space.
*/
#include <algorithm>
#include <map>
#include <set>

#include "tools/dsl/checker.h"

namespace zel {
namespace dsl {

namespace {

/* Option-list keys whose leaf value the Drv reads into a fixed space (one
** record word per item, two words for a default entry), from the Drv's
** option-list rows. */
struct SizedKey {
    uint16_t key;
    // The largest value, in bytes as the Drv reads it, that a leaf of this key may hold;
    // SizedLeaves compares each matching leaf's byte count with it.
    uint32_t maxBytes;
    // Names the kind of option record the limit comes from, quoted in the problem text.
    const char* role;
};
// Built once, on the first call, from the Drv's option-list rows and then shared by every later
// caller: each row's three item keys and its default key, each key listed at most once.
const std::vector<SizedKey>& SizedKeys() {
    static const std::vector<SizedKey> keys = [] {
        std::vector<SizedKey> v;
        uint32_t count = 0;
        const OptionListRow* rows = OptionListRows(&count);
        for (uint32_t r = 0; r < count; ++r) {
            // A key that appears in several rows, or twice in one row, is kept once, with the
            // limit and role from its first appearance.
            for (uint16_t key : {rows[r].itemKeys[0], rows[r].itemKeys[1], rows[r].itemKeys[2],
                                 rows[r].defaultKey}) {
                bool defaultEntry = false;
                // A zero key marks an empty slot and gets no limit; a key whose limit comes back
                // as 0 is likewise left out of the list.
                const uint32_t max = key != 0 ? OptionListValueLimit(key, &defaultEntry) : 0;
                const bool listed = std::any_of(v.begin(), v.end(),
                                                [&](const SizedKey& k) { return k.key == key; });
                if (max != 0 && !listed)
                    v.push_back(
                        {key, max, defaultEntry ? "option-list default" : "option-list per-item"});
            }
        }
        return v;
    }();
    return keys;
}

} // namespace

/* Every table the author of an image writes (engine/image_tables.def):
** one that is absent must count nothing. */
void Checker::Tables() {
// Expanded once for each table in the definitions file, using only the field and count arguments:
// a table whose pointer is null but whose count is nonzero is a problem.
#define IMAGE_TABLE(field, type, count, role, recordSize, perLine, hex) \
    if (img_.field == nullptr && img_.count != 0)                       \
        Problem(Fmt("the table %s is absent but counts %u elements", #field, img_.count));
#include "engine/image_tables.def"
}

/* The directory's keys, each once, and their nodes inside the table. */
std::vector<uint32_t> Checker::DirectoryRoots() {
    std::vector<uint32_t> starts;
    // A missing key or node array, or a zero count, gives a kind-tagged problem and no starts, so
    // the walk has nowhere to begin.
    if (!img_.directoryKeys || !img_.directoryNodes || img_.directoryCount == 0) {
        ImageProblem p;
        p.kind = PROBLEM_NO_DIRECTORY;
        p.text = "the directory is empty";
        Problem(std::move(p));
        return starts;
    }
    std::set<uint32_t> keys;
    for (uint32_t i = 0; i < img_.directoryCount; ++i) {
        uint32_t key = img_.directoryKeys[i], node = img_.directoryNodes[i];
        // A repeated key is reported, but its node is still added to the starts; the set only
        // detects the repeat.
        if (!keys.insert(key).second) Problem(Fmt("directory: key 0x%04X appears twice", key));
        // A node index out of range is reported and left out of the starts, so later walks never
        // index past the node table.
        if (node >= img_.nodeCount)
            Problem(Fmt("directory: key 0x%04X names node %u, beyond the %u nodes", key, node,
                        img_.nodeCount));
        else
            starts.push_back(node);
    }
    return starts;
}

/* Leaves whose value the Drv reads into a fixed space must fit it. */
void Checker::SizedLeaves() {
    for (uint32_t n = 0; n < img_.nodeCount; ++n) {
        if (!evaluated_[n]) continue;
        const Node node = img_.nodes[n];
        const uint32_t kind = NodeKindOf(node), count = NodeCount(node);
        if (!IsLeafKind(kind) || kind == NODE_COMPUTED) continue;
        // Bytes as read: one per element for bytes, two per text element, and four per element for
        // every other leaf kind. For example, a text node with a count of 10 reads 20 bytes, so a
        // key limited to 16 bytes reports it.
        const uint64_t bytes = kind == NODE_BYTES  ? count
                               : kind == NODE_TEXT ? 2ull * count
                                                   : 4ull * count;
        // The list holds each key once, so a leaf gets at most one size problem.
        for (const SizedKey& k : SizedKeys()) {
            if (NodeTag(node) != k.key || bytes <= k.maxBytes) continue;
            ImageProblem p;
            p.kind = PROBLEM_VALUE_SIZE;
            p.text = Fmt("node %u: a value of key 0x%04X (%s) is %llu bytes as read, more "
                         "than the %u its option record takes",
                         n, k.key, k.role, static_cast<unsigned long long>(bytes), k.maxBytes);
            p.node = n;
            p.key = k.key;
            p.amount = bytes;
            p.limit = k.maxBytes;
            Problem(std::move(p));
        }
    }
}

void Checker::Composites(std::vector<uint32_t>* starts) {
    // With no composites, or a missing key, count or first-part array, the whole table is skipped
    // with no problem from this method.
    if (img_.compositeCount == 0) return;
    if (!img_.compositeKeys || !img_.compositePartCounts || !img_.compositeFirstParts) return;
    std::set<uint32_t> keys;
    for (uint32_t i = 0; i < img_.compositeCount; ++i) {
        const uint32_t key = img_.compositeKeys[i];
        const uint32_t first = img_.compositeFirstParts[i], cnt = img_.compositePartCounts[i];
        if (!keys.insert(key).second) Problem(Fmt("composite key 0x%04X appears twice", key));
        if (cnt == 0) Problem(Fmt("composite 0x%04X has no parts", key));
        // The 64-bit sum stops a large first index from wrapping past the bound; a missing part
        // array counts as out of range too.
        if (!img_.compositeParts || uint64_t(first) + cnt > img_.compositePartCount) {
            Problem(Fmt("composite 0x%04X: parts %u..%u lie beyond the part list of %u", key, first,
                        first + cnt, img_.compositePartCount));
            continue;
        }
        for (uint32_t l = 0; l < cnt; ++l) {
            const uint32_t node = img_.compositeParts[first + l];
            if (node >= img_.nodeCount) {
                Problem(Fmt("composite 0x%04X: part %u names node %u, beyond the %u nodes", key, l,
                            node, img_.nodeCount));
                continue;
            }
            // Each part that is in range becomes a further starting point for the walk, beside the
            // directory's nodes, even when it lacks the command-part leaf.
            starts->push_back(node);
            if (!HoldsLeafOfKey(img_, node, DRV_KEY_COMMAND_PART))
                Problem(Fmt("composite 0x%04X: part %u (node %u) holds no leaf of key 0x%04X", key,
                            l, node, DRV_KEY_COMMAND_PART));
        }
    }
}

void Checker::Options() {
    if (img_.optionListCount == 0) return;
    if (!img_.optionCategories || !img_.optionItemCounts || !img_.optionFirstItems) return;
    std::set<uint32_t> cats;
    for (uint32_t i = 0; i < img_.optionListCount; ++i) {
        const uint32_t cat = img_.optionCategories[i];
        if (!cats.insert(cat).second) Problem(Fmt("option category %u appears twice", cat));
        const uint64_t end = uint64_t(img_.optionFirstItems[i]) + img_.optionItemCounts[i];
        // The item table counts as empty when either its id array or its value array is missing.
        // For example, first item 3 with 2 items gives an end of 5, which lies beyond a table of
        // 4.
        if (end > (img_.optionItemIds && img_.optionItemValues ? img_.optionItemCount : 0))
            Problem(Fmt("option category %u: items %u..%llu lie beyond the item table of %u", cat,
                        img_.optionFirstItems[i], static_cast<unsigned long long>(end),
                        img_.optionItemCount));
    }
}

void Checker::ParameterSets() {
    const uint32_t rows = img_.parameterSetSelectorCount;
    // With no selector rows or no selector array there is nothing to check.
    if (rows == 0 || !img_.parameterSetSelectors) return;
    const uint8_t* parts[4] = {img_.parameterSetPartA, img_.parameterSetPartB,
                               img_.parameterSetPartC, img_.parameterSetPartD};
    const uint32_t counts[4] = {img_.parameterSetPartACount, img_.parameterSetPartBCount,
                                img_.parameterSetPartCCount, img_.parameterSetPartDCount};
    // Once selectors exist, each of the four parts, A to D, must be present and hold records.
    for (int k = 0; k < 4; ++k)
        if (!parts[k] || counts[k] == 0)
            Problem(Fmt("the selector table is present but part %c is absent", 'A' + k));
    std::map<std::vector<uint16_t>, uint32_t> seen;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = SelectorRow(&img_, r);
        uint16_t f[PARAMETER_SET_SELECTOR_FIELDS];
        for (uint32_t k = 0; k < PARAMETER_SET_SELECTOR_FIELDS; ++k) f[k] = SelectorField(row, k);
        // Fields 5 to 8 of a row are record indexes into parts A to D, in that order.
        for (int k = 0; k < 4; ++k)
            if (f[5 + k] >= counts[k])
                Problem(Fmt("selector row %u: record %u is beyond part %c (%u records)", r,
                            f[5 + k], 'A' + k, counts[k]));
        // The first PARAMETER_SET_SELECTOR_KEYS fields are the row's parameter values. A later row
        // with the same values is reported against the first row that had them, and that first row
        // stays the one remembered.
        std::vector<uint16_t> sel(f, f + PARAMETER_SET_SELECTOR_KEYS);
        auto it = seen.find(sel);
        if (it != seen.end()) {
            ImageProblem p;
            p.kind = PROBLEM_SELECTOR_REPEAT;
            p.text = Fmt("selector row %u repeats the parameter values of row %u", r, it->second);
            p.row = r;
            p.otherRow = it->second;
            Problem(std::move(p));
        } else
            seen[sel] = r;
    }
}

} // namespace dsl
} // namespace zel
