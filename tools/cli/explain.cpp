/*
** explain.cpp - `zeldb explain`: the path the evaluation of one key takes,
** every node, guard and case on it, in the author's names and lines, and
** why the answer is what it is.
**
** The path comes from the library's own evaluator (engine/evaluate_walk.h)
** instantiated with a tracer that records it; nothing here decides a branch
** itself.  For the Drv special keys the handler's steps are retraced one by
** one (the item list, the per-item keys under a derived record made by the
** library's AllocDerivedQuery, the default entry; each composite part) to
** name the step, the item or the part that decided a failure.  The answer
** shown last is always the real call's.
*/
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/evaluate_walk.h"
#include "platform/platform.h"
#include "tools/cli/commands.h"
#include "tools/cli/tree_read.h"

namespace zeldb_cli {

using namespace zel;

namespace {

/* "integer parameter 28 (paper_code)" */
std::string ParamMissing(const Names& names, bool isString, uint32_t index) {
    // The symbol's name is added in brackets only when Names knows that index; otherwise the text
    // ends at the number, as in "integer parameter 28".
    std::string s = std::string(isString ? "string" : "integer") + " parameter " +
                    std::to_string(index);
    if (const ParamSymbol* p = names.Param(isString, index)) s += " (" + p->name + ")";
    return s;
}

/* Records the path of one walk: one step per node entered, one per guard
** that did not pass. */
struct Recorder {
    // depth is the number of steps still open when this one is added, and it gives the
    // indentation. rc stays DBR_NOT_FOUND until Leave sets it, so a skipped guard step, which is
    // never opened, keeps that default.
    struct Step {
        int depth = 0;
        uint32_t number = 0;
        Node node{};
        bool skippedGuard = false;
        int32_t rc = DBR_NOT_FOUND;
        std::string note;     /* why it was entered */
        std::string selected; /* a switch's value */
        std::vector<std::string> passedOver;
    };

    const DataBaseImage* img;
    const Names* names;
    std::vector<Step> steps;
    // Stack of indices into steps for the nodes entered and not yet left. Indices are used because
    // push_back on steps can move its elements.
    std::vector<size_t> open;
    // Text set by a passed guard or a matched case. The next Enter takes it with swap, which also
    // leaves pending empty, so each note attaches to exactly one step.
    std::string pending;

    void Enter(uint32_t number, Node node) {
        Step s;
        s.depth = static_cast<int>(open.size());
        s.number = number;
        s.node = node;
        s.note.swap(pending);
        steps.push_back(s);
        open.push_back(steps.size() - 1);
    }
    // Must pair with an earlier Enter; it stores the result on the innermost open step and closes
    // it.
    void Leave(int32_t rc) {
        steps[open.back()].rc = rc;
        open.pop_back();
    }
    Step* Current() { return open.empty() ? nullptr : &steps[open.back()]; }
    // The guard's parameter is named from the tag of the enclosing open step. A passed guard only
    // leaves a note for the node entered next. A failed guard becomes its own step at the current
    // depth, without being pushed on open.
    void Guard(uint32_t number, Node guard, int32_t value, bool passed) {
        const Step* list = Current();
        const std::string p =
            list ? names->ParamText(false, NodeTag(list->node)) : std::string("the parameter");
        const std::string why = p + " = " + std::to_string(value);
        if (passed) {
            pending = "passed, " + why;
            return;
        }
        Step s;
        s.depth = static_cast<int>(open.size());
        s.number = number;
        s.node = guard;
        s.skippedGuard = true;
        s.note = "skipped, " + why;
        steps.push_back(s);
    }
    void Selected(int32_t rc, uint32_t value) {
        Step* sw = Current();
        if (sw == nullptr) return;
        const uint32_t kind = NodeKindOf(sw->node);
        const uint32_t tag = NodeTag(sw->node);
        if (rc == DBR_OK) {
            // The value is shown as signed, so 0xFFFFFFFF prints as -1.
            const std::string v = std::to_string(static_cast<int32_t>(value));
            switch (kind) {
            case NODE_MASK_SWITCH: sw->selected = names->ParamText(false, tag) + " & mask = " + v; break;
            case NODE_PRINTER_DATA_SWITCH: sw->selected = "printer value = " + v; break;
            case NODE_LOCALE_SWITCH: sw->selected = "country code = " + v; break;
            default: sw->selected = names->ParamText(false, tag) + " = " + v; break;
            }
        } else if (kind == NODE_PRINTER_DATA_SWITCH && rc == DBR_NOT_FOUND) {
            sw->selected = "the printer holds no such value: only a last default is taken";
        } else if (kind == NODE_SWITCH || kind == NODE_MASK_SWITCH) {
            sw->selected = ParamMissing(*names, false, tag) + " is missing";
        } else {
            sw->selected = "the selector answered " + ResultName(rc);
        }
    }
    // A matched case's label becomes the note of the target entered next; labels of unmatched
    // cases collect on the switch step.
    void Case(uint32_t, Node c, bool match) {
        Step* sw = Current();
        if (match) pending = CaseLabel(img, c);
        else if (sw != nullptr) sw->passedOver.push_back(CaseLabel(img, c));
    }
};

// Keeps the image, names and query of one explain run. why holds only the first reason passed to
// Note. Callers that want a nested trace's own reason save why, clear it, trace, read it and then
// restore it.
class Explainer {
public:
    Explainer(const Database& db, const DataBaseQuery* q)
        : img_(db.img), names_(db.GetNames()), q_(q) {}

    /* The first failure met on the path, in words; "" when none. */
    std::string why;

    /* Walks node `number` for key with the recording tracer and renders it. */
    std::string TraceNode(const DataBaseQuery* q, uint16_t key, uint32_t number, int32_t* pRc,
                          int baseDepth, LeafNode* pLeaf = nullptr) {
        Recorder rec;
        rec.img = img_;
        rec.names = &names_;
        Node node;
        // A node number outside the table is not walked; it yields DBR_FAILED and a single line.
        if (!NodeAt(img_, number, &node)) {
            *pRc = DBR_FAILED;
            Note("node " + std::to_string(number) + " lies outside the node table");
            return std::string(2 * baseDepth, ' ') + "node " + std::to_string(number) +
                   " lies outside the node table: DBR_FAILED\n";
        }
        LeafNode leaf{};
        // The root step is entered and left here, so it sits at depth 0 and its rc is Walk's
        // result. Walk reports the nested nodes to rec.
        rec.Enter(number, node);
        *pRc = Walk(img_, key, q, node, &leaf, rec);
        rec.Leave(*pRc);
        if (pLeaf != nullptr) *pLeaf = leaf;
        return RenderSteps(q, key, rec.steps, baseDepth);
    }

    /* The directory lookup and the tree walk of one key, as ResolveKey does them. */
    std::string TraceKey(const DataBaseQuery* q, uint16_t key, int32_t* pRc, int baseDepth,
                         LeafNode* pLeaf = nullptr) {
        const std::string pad(2 * baseDepth, ' ');
        uint32_t root = 0;
        // DBR_NO_KEY means the key is absent. Any other non-OK code is reported as an absent or
        // empty directory.
        const int32_t rc = FindDirectoryEntry(img_, key, &root);
        if (rc != DBR_OK) {
            *pRc = rc;
            Note(rc == DBR_NO_KEY ? "key " + Hex(key) + " is not in the directory"
                                  : "the directory is absent or empty");
            return pad + "key " + names_.KeyText(key) +
                   (rc == DBR_NO_KEY ? " is not in the directory: DBR_NO_KEY\n"
                                     : ": the directory is absent or empty: DBR_FAILED\n");
        }
        return pad + "directory: key " + names_.KeyText(key) + " -> " + names_.Node(root) + "\n" +
               TraceNode(q, key, root, pRc, baseDepth, pLeaf);
    }

    void Note(const std::string& reason) {
        if (why.empty()) why = reason;
    }

    const DataBaseImage* img_;
    const Names& names_;
    const DataBaseQuery* q_;

private:
    // Returns "" for codes it does not name. For the two missing-parameter codes, the node's tag
    // is read as the parameter index.
    std::string Why(const DataBaseQuery* q, Node n, int32_t rc) {
        const uint32_t kind = NodeKindOf(n);
        switch (rc) {
        case DBR_NO_PARAM:
            return ParamMissing(names_, false, NodeTag(n)) + " is missing (the query has " +
                   std::to_string(q ? q->cIntParams : 0) + ")";
        case DBR_NO_STRING_PARAM:
            return ParamMissing(names_, true, NodeTag(n)) + " is missing (the query has " +
                   std::to_string(q ? q->cStringParams : 0) + ")";
        case DBR_NO_PRINTER: return "the printer-data switch has no printer";
        case DBR_NO_KEY: return "the printer-data value names (key 0x0008) are not in the directory";
        case DBR_FAILED:
            if (kind == NODE_LOCALE_SWITCH) return "the locale selector failed";
            if (kind == NODE_PRINTER_DATA_SWITCH) return "the printer-data selector failed";
            return "malformed node or reference";
        default: return "";
        }
    }

    // Produces one line per step, indented two spaces per level of s.depth + baseDepth. Steps are
    // rendered in the order entered, so a parent line comes before its children.
    std::string RenderSteps(const DataBaseQuery* q, uint16_t key,
                            const std::vector<Recorder::Step>& steps, int baseDepth) {
        std::string out;
        for (size_t i = 0; i < steps.size(); i++) {
            const Recorder::Step& s = steps[i];
            std::string line(2 * (s.depth + baseDepth), ' ');
            const uint32_t kind = NodeKindOf(s.node);
            const std::string label = names_.Node(s.number);
            if (s.skippedGuard) {
                out += line + label + ": guard " + std::to_string(NodeTag(s.node)) + ": " + s.note +
                       "\n";
                continue;
            }
            /* A case that matched leads to its target; a guard that passed says so. */
            if (!s.note.empty() && kind != NODE_GUARD) line += s.note + " -> ";
            line += label + ": " + DescribeNode(img_, s.node, names_);
            if (!s.note.empty() && kind == NODE_GUARD) line += ": " + s.note;
            if (!s.selected.empty()) line += "; " + s.selected;
            if (!s.passedOver.empty()) {
                line += "; passed over";
                for (size_t k = 0; k < s.passedOver.size(); k++)
                    line += (k ? ", " : " ") + s.passedOver[k];
            }
            // Scans the run of later steps nested below s and looks only at its direct children,
            // leaving out skipped guards. If a child ended with the same rc, the failure is
            // reported at that child and not again here, so Note records the innermost node.
            bool childHasRc = false, hasChild = false;
            for (size_t j = i + 1; j < steps.size() && steps[j].depth > s.depth; j++)
                if (steps[j].depth == s.depth + 1 && !steps[j].skippedGuard) {
                    hasChild = true;
                    if (steps[j].rc == s.rc) childHasRc = true;
                }
            if (IsLeafKind(kind)) {
                line += s.rc == DBR_OK ? "  -> the leaf for key " + Hex(key) : "  -> not this key";
            } else if (s.rc != DBR_OK && s.rc != DBR_NOT_FOUND && !childHasRc) {
                const std::string w = Why(q, s.node, s.rc);
                line += "  -> " + ResultName(s.rc) + ": " + w;
                Note(w + ", at " + label);
            } else if (s.rc == DBR_NOT_FOUND && !hasChild && kind != NODE_SEQUENCE &&
                       kind != NODE_GUARD) {
                line += kind == NODE_GUARDED_LIST ? "  -> no guard passed" : "  -> no case matched";
                Note(std::string(kind == NODE_GUARDED_LIST ? "no guard passed" : "no case matched") +
                     " at " + label);
            } else if (s.rc == DBR_NOT_FOUND && s.depth == 0) {
                line += "  -> no leaf for key " + Hex(key) + " on this path";
            }
            out += line + "\n";
        }
        return out;
    }
};

/* The numbers of a numeric leaf, read as the library reads them. */
bool ReadWords(const DataBaseImage* img, const DataBaseQuery* q, LeafNode* leaf,
               std::vector<int32_t>* words) {
    // Reads in two steps. A first call with no buffer returns DBR_OK for an empty value (words
    // stay empty) or DBR_MORE_DATA with the size. The second call fills a zero-initialised buffer.
    DWORD size = 0;
    words->clear();
    const int32_t rc = ReadLeafValue(img, q, 0, nullptr, &size, leaf);
    if (rc == DBR_OK) return true; /* an empty value needs no buffer */
    if (rc != DBR_MORE_DATA) return false;
    std::vector<uint8_t> buf(size + 4, 0);
    DWORD got = 0;
    if (ReadLeafValue(img, q, size, buf.data(), &got, leaf) != DBR_OK) return false;
    words->clear();
    // Words are little-endian and 4 bytes each, and trailing bytes short of 4 are ignored. For
    // example, bytes 01 00 00 00 FF FF FF FF give 1 and -1.
    for (DWORD i = 0; i + 4 <= got; i += 4)
        words->push_back(static_cast<int32_t>(buf[i] | (buf[i + 1] << 8) | (buf[i + 2] << 16) |
                                              (static_cast<uint32_t>(buf[i + 3]) << 24)));
    return true;
}

/* The option-list handler's steps, retraced: items, category values, the
** varied parameter, the per-item keys, the reference list, the default. */
std::string ExplainOptionList(Explainer& ex, const DataBaseQuery* q, uint16_t key) {
    // The phases run in order: items, category check, per-item keys, reference list, default. Each
    // returns at its first failure after a Note, so later phases appear only when earlier ones
    // pass.
    const DataBaseImage* img = ex.img_;
    const Names& names = ex.names_;
    const OptionListRow* row = OptionListRowOf(key);
    std::string out = "route: option list\n";
    std::vector<int32_t> items;
    /* where the category's items lie in the OptionItemTable, or -1 */
    auto findCategory = [&](uint16_t category, uint32_t* first, uint32_t* count) {
        if (img->optionCategories == nullptr || img->optionItemIds == nullptr) return false;
        for (uint32_t c = 0; c < img->optionListCount; c++)
            if (img->optionCategories[c] == category) {
                *first = img->optionFirstItems[c];
                *count = img->optionItemCounts[c];
                return true;
            }
        return false;
    };
    if (ItemsFromCategory(*row)) {
        out += "items: category " + std::to_string(row->listCategory) + " of the OptionListTable\n";
        uint32_t first = 0, count = 0;
        if (!findCategory(row->listCategory, &first, &count)) {
            ex.Note("category " + std::to_string(row->listCategory) + " is not in the OptionListTable");
            return out;
        }
        // The run is also bounded by optionItemCount, so a count reaching past the item table is
        // cut short.
        for (uint32_t k = 0; k < count && first + k < img->optionItemCount; k++)
            items.push_back(img->optionItemIds[first + k]);
    } else {
        int32_t rc;
        LeafNode leaf{};
        out += "items: the leaf of key " + names.KeyText(key) + "\n" + ex.TraceKey(q, key, &rc, 1, &leaf);
        if (rc != DBR_OK) {
            // why is overwritten rather than passed to Note, so any reason TraceKey recorded is
            // kept but prefixed with which key it concerns. With no inner reason, the result name
            // is used instead.
            ex.why = "the item list (key " + Hex(key) + "): " + (ex.why.empty() ? ResultName(rc) : ex.why);
            return out;
        }
        if (!ReadWords(img, q, &leaf, &items)) {
            ex.Note("the item list of key " + Hex(key) + " cannot be read");
            return out;
        }
    }
    std::string list;
    for (int32_t it : items) list += (list.empty() ? "" : ", ") + std::to_string(it);
    out += "  " + Plural(static_cast<uint32_t>(items.size()), "item") + (items.empty() ? "" : ": " + list) + "\n";

    if (HasCategory(*row)) {
        out += "info1: each item's value in category " + std::to_string(row->category) + "\n";
        uint32_t first = 0, count = 0;
        if (!findCategory(row->category, &first, &count)) {
            ex.Note("category " + std::to_string(row->category) + " is not in the OptionListTable");
            return out;
        }
        // Every item must appear among the category's items; the first item missing ends the
        // explanation.
        for (int32_t it : items) {
            bool found = false;
            for (uint32_t k = 0; k < count && first + k < img->optionItemCount && !found; k++)
                found = static_cast<int32_t>(img->optionItemIds[first + k]) == it;
            if (!found) {
                out += "  item " + std::to_string(it) + " is not in category " +
                       std::to_string(row->category) + ": DBR_NOT_FOUND\n";
                ex.Note("item " + std::to_string(it) + " is not in category " +
                        std::to_string(row->category));
                return out;
            }
        }
    }
    if (HasVariedParam(*row)) {
        const uint32_t p = row->variedParam;
        out += "per item: key";
        for (uint16_t k : PerItemKeys(*row)) out += " " + names.KeyText(k);
        out += " under a derived record with " + names.ParamText(false, p) + " = the item\n";
        int32_t present;
        // The varied parameter must already exist in the caller's query; only its presence is
        // used.
        if (!GetIntParam(q, p, &present)) {
            const std::string w = ParamMissing(names, false, p) + " is missing (the query has " +
                                  std::to_string(q->cIntParams) + ")";
            out += "  -> DBR_NO_PARAM: " + w + "\n";
            ex.Note(w);
            return out;
        }
        // Once allocation succeeds, every path below reaches FreeDerivedQuery, because the loops
        // end with break and never return.
        DataBaseQuery* derived = AllocDerivedQuery(DQS_OPTION_ITEM, q);
        if (derived == nullptr) {
            ex.Note("no memory for the derived record");
            return out;
        }
        /* the derived record is a block of our own, as in the handler */
        int32_t* params = const_cast<int32_t*>(derived->pIntParams);
        bool failed = false;
        for (int32_t it : items) {
            // Items stop being tried once the parameter index lies beyond the derived record's
            // integer count.
            if (p >= derived->cIntParams) break;
            params[p] = it;
            for (uint16_t k : PerItemKeys(*row)) {
                LeafNode leaf{};
                const int32_t rc = ResolveKey(img, k, derived, &leaf);
                DWORD size = 0;
                const int32_t rr = rc == DBR_OK ? ReadLeafValue(img, derived, 0, nullptr, &size, &leaf) : rc;
                // A key passes when it resolves and its value is empty or at most 4 bytes. A value
                // of 4 bytes passes; one of 8 bytes fails as longer than 4 bytes.
                if (rc == DBR_OK && (rr == DBR_OK || (rr == DBR_MORE_DATA && size <= 4))) continue;
                int32_t trc;
                out += "  item " + std::to_string(it) + ", key " + names.KeyText(k) + ":\n";
                // why is saved and cleared so that the trace's own reason can be folded into this
                // item's single Note, then restored.
                const std::string before = ex.why;
                ex.why.clear();
                out += ex.TraceKey(derived, k, &trc, 2);
                const std::string inner = ex.why;
                ex.why = before;
                if (rc == DBR_OK)
                    ex.Note("item " + std::to_string(it) + ": the value of key " + Hex(k) +
                            " is longer than 4 bytes");
                else
                    ex.Note("item " + std::to_string(it) + ": key " + Hex(k) + " answered " +
                            ResultName(rc) + (inner.empty() ? "" : " (" + inner + ")"));
                failed = true;
                break;
            }
            if (failed) break;
        }
        FreeDerivedQuery(derived);
        if (failed) return out;
    }
    if (row->referenceKey != 0) {
        int32_t rc;
        LeafNode leaf{};
        out += "reference list (info3): the leaf of key " + names.KeyText(row->referenceKey) + "\n" +
               ex.TraceKey(q, row->referenceKey, &rc, 1, &leaf);
        std::vector<int32_t> ref;
        if (rc != DBR_OK || !ReadWords(img, q, &leaf, &ref)) {
            ex.Note("the reference list (key " + Hex(row->referenceKey) + ") answered " + ResultName(rc));
            return out;
        }
        // The items must occur in the reference list in the same order. j moves only when the item
        // equals ref[j], and other items are skipped. Items 1, 2, 3 against references 1, 3 pass.
        // Against references 1, 2, the list is used up at item 3 and the check fails.
        size_t j = 0;
        for (int32_t it : items) {
            if (j == ref.size()) {
                ex.Note("the reference list (key " + Hex(row->referenceKey) + ") is used up before item " +
                        std::to_string(it));
                return out;
            }
            if (ref[j] == it) j++;
        }
    }
    if (row->defaultKey != 0) {
        int32_t rc;
        out += "default entry: key " + names.KeyText(row->defaultKey) + "\n";
        const std::string before = ex.why;
        out += ex.TraceKey(q, row->defaultKey, &rc, 1);
        // For a missing default, the trace's note is discarded and replaced by this phase's
        // outcome. Other failures keep whatever TraceKey recorded.
        if (rc == DBR_NOT_FOUND) {
            ex.why = before;
            if (row->defaultOptional) out += "  no default entry: the list carries no mark\n";
            else ex.Note("the default entry (key " + Hex(row->defaultKey) + ") has no leaf");
        }
    }
    return out;
}

// Evaluates each part node of the key's CompositeTable row in order for key 0x5008 and stops at
// the first result that is not DBR_OK. It then runs a size pass over the leaves collected.
std::string ExplainComposite(Explainer& ex, const DataBaseQuery* q, uint16_t key) {
    const DataBaseImage* img = ex.img_;
    std::string out = "route: composite command sequence\n";
    const int64_t row = CompositeRow(img, key);
    // A negative row means no row holds the key.
    if (row < 0 || img->nodes == nullptr || img->compositeParts == nullptr) {
        ex.Note("no row of the CompositeTable holds key " + Hex(key));
        return out + "no row of the CompositeTable holds key " + Hex(key) + ": DBR_NOT_FOUND\n";
    }
    out += "CompositeTable row " + std::to_string(row) + ": " +
           Plural(img->compositePartCounts[row], "part") + ", each evaluated for key 0x5008\n";
    int32_t rc = DBR_OK;
    std::vector<LeafNode> leaves;
    std::vector<uint32_t> partNodes;
    for (uint32_t l = 0; l < img->compositePartCounts[row] && rc == DBR_OK; l++) {
        const uint32_t pos = img->compositeFirstParts[row] + l;
        // The part's position must lie inside the part list; otherwise the trace stops with
        // DBR_FAILED.
        if (pos >= img->compositePartCount) {
            ex.Note("part " + std::to_string(l) + " lies beyond the part list");
            return out + "part " + std::to_string(l) + ": position beyond the part list: DBR_FAILED\n";
        }
        const uint32_t node = img->compositeParts[pos];
        LeafNode leaf{};
        out += "part " + std::to_string(l) + ": " + ex.names_.Node(node) + "\n";
        const std::string before = ex.why;
        ex.why.clear();
        out += ex.TraceNode(q, 0x5008, node, &rc, 1, &leaf);
        const std::string inner = ex.why;
        ex.why = before;
        if (rc != DBR_OK) {
            ex.Note("part " + std::to_string(l) + " (" + ex.names_.Node(node) + ") answered " +
                    ResultName(rc) +
                    (rc == DBR_NOT_FOUND ? ": no leaf of key 0x5008 under this query" : "") +
                    (inner.empty() ? "" : " (" + inner + ")"));
            return out;
        }
        leaves.push_back(leaf);
        partNodes.push_back(node);
    }
    /* the size pass: a computed part can fail only when its value is built */
    for (size_t l = 0; l < leaves.size(); l++) {
        DWORD size = 0;
        // A size-only read with no buffer; DBR_MORE_DATA just reports the size and counts as
        // success.
        const int32_t r = ReadLeafValue(img, q, 0, nullptr, &size, &leaves[l]);
        if (r != DBR_OK && r != DBR_MORE_DATA) {
            ex.Note("the value of part " + std::to_string(l) + " (" + ex.names_.Node(partNodes[l]) +
                    ") cannot be built: " + ResultName(r));
            return out;
        }
    }
    return out;
}

// Reads integer parameters 4, 9, 5, 8 and 6 in that order and looks for the first selector row
// whose first five fields equal them.
std::string ExplainParameterSet(Explainer& ex, const DataBaseQuery* q) {
    const DataBaseImage* img = ex.img_;
    const Names& names = ex.names_;
    std::string out = "route: parameter-set record, from the selector table\n";
    static const uint32_t kParams[5] = {4, 9, 5, 8, 6};
    std::vector<int32_t> v;
    for (uint32_t p : kParams) {
        int32_t x;
        // The first missing parameter is noted and stops the reading, so v holds only the ones
        // before it.
        if (!GetIntParam(q, p, &x)) {
            ex.Note(ParamMissing(names, false, p) + " is missing (the query has " +
                    std::to_string(q->cIntParams) + ")");
            break;
        }
        v.push_back(x);
    }
    if (img->parameterSetSelectors == nullptr) {
        ex.Note("the selector table is absent");
        return out + "the selector table is absent\n";
    }
    // With fewer than five values no row is compared.
    if (v.size() < 5)
        return out + "integer parameters 4, 9, 5, 8 and 6 are needed; the query has " +
               std::to_string(q->cIntParams) + "\n";
    std::string values;
    for (int f = 0; f < 5; f++)
        values += (f ? ", " : "") + names.ParamText(false, kParams[f]) + " = " + std::to_string(v[f]);
    out += values + "\n";
    for (uint32_t r = 0; r < img->parameterSetSelectorCount; r++) {
        // Each row is PARAMETER_SET_SELECTOR_SIZE bytes of little-endian 16-bit fields. The first
        // five are compared as signed, so bytes FF FF match a parameter of -1.
        const uint8_t* sel = img->parameterSetSelectors + r * PARAMETER_SET_SELECTOR_SIZE;
        bool all = true;
        for (int f = 0; f < 5; f++)
            all = all && static_cast<int16_t>(sel[2 * f] | (sel[2 * f + 1] << 8)) == v[f];
        if (all) {
            // The record fields 5 to 8 are shown unsigned, so bytes FF FF print as 65535.
            auto field = [&](int f) { return std::to_string(sel[2 * f] | (sel[2 * f + 1] << 8)); };
            return out + "selector row " + std::to_string(r) + " matches: records A " + field(5) +
                   ", B " + field(6) + ", C " + field(7) + ", D " + field(8) + "\n";
        }
    }
    ex.Note("no selector row matches " + values);
    return out + "no selector row matches (" + Plural(img->parameterSetSelectorCount, "row") + ")\n";
}

} // namespace

// Throws ToolError through RequireKeyInFamily when the key lies outside the family. It traces the
// route on a copy of the query's record, closes any printer it opened, and then has Ask make the
// real call, whose result is the one shown and the one that sets the exit code.
int RunExplain(const Database& db, Family family, uint16_t key, Query& query, bool json) {
    RequireKeyInFamily(family, key);
    const Names& names = db.GetNames();
    DataBaseQuery q = query.Record();
    std::string out = std::string(FamilyName(family)) + " " + names.KeyText(key) + " in " + db.name +
                      ", query: " + query.Describe() + "\n";
    bool opened = false;
    if (q.pPrinterName != nullptr) {
        // If the printer cannot be opened, hPrinter is cleared, so the trace runs as if no printer
        // were given.
        opened = PlatformOpenPrinter(q.pPrinterName, &q.hPrinter);
        if (!opened) q.hPrinter = nullptr;
        out += opened ? "printer: opened by name\n"
                      : "printer: no printer of that name; the query goes on without one\n";
    }
    Explainer ex(db, &q);
    int32_t rc = DBR_OK;
    switch (RouteOf(family, key)) {
    case ROUTE_ORDINARY: out += "route: lookup, then read\n" + ex.TraceKey(&q, key, &rc, 0); break;
    case ROUTE_COMPOSITE: out += ExplainComposite(ex, &q, key); break;
    case ROUTE_OPTION_LIST: out += ExplainOptionList(ex, &q, key); break;
    case ROUTE_PARAMETER_SET: out += ExplainParameterSet(ex, &q); break;
    }
    if (opened) PlatformClosePrinter(q.hPrinter);
    const Answer a = Ask(db, family, key, query);
    std::string answer = ResultName(a.rc);
    if (a.rc == DBR_OK)
        answer += ", " + Plural(static_cast<uint32_t>(a.bytes.size()), "byte") + ": " +
                  SummariseValue(db, a);
    else if (a.rc == DBR_MORE_DATA && a.sizeWritten)
        answer += ", size " + std::to_string(a.size);
    // why is shown only when the answer is not DBR_OK, so a trace note never sits beside a
    // successful answer.
    const std::string why = a.rc == DBR_OK ? "" : ex.why;
    if (json) {
        nlohmann::ordered_json j;
        j["family"] = FamilyName(family);
        j["key"] = Hex(key);
        if (const KeySymbol* k = names.Key(key)) j["name"] = k->name;
        j["database"] = db.name;
        j["query"] = query.Describe();
        nlohmann::ordered_json lines = nlohmann::ordered_json::array();
        // The header line is dropped, and each following newline-terminated line becomes one
        // element of "path".
        size_t start = out.find('\n') + 1;
        while (start < out.size()) {
            const size_t end = out.find('\n', start);
            lines.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        j["path"] = lines;
        j["result"] = ResultName(a.rc);
        j["code"] = a.rc;
        if (a.rc == DBR_OK) j["answer"] = SummariseValue(db, a);
        if (!why.empty()) j["why"] = why;
        std::printf("%s\n", j.dump(2).c_str());
    } else {
        out += "answer: " + answer + "\n";
        if (!why.empty()) out += "why: " + why + "\n";
        std::fputs(out.c_str(), stdout);
    }
    // EXIT_ANSWER only for DBR_OK; every other result code gives EXIT_RESULT.
    return a.rc == DBR_OK ? EXIT_ANSWER : EXIT_RESULT;
}

} // namespace zeldb_cli
