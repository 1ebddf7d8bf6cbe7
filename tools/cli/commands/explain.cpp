/*
** explain.cpp - `zeldb explain`: the path the evaluation of one key takes,
** every node, guard and case on it, in the author's names and lines, and
** why the answer is what it is.
**
** The path is recorded from the library's own steps (step_trace.h): the
** entry sequence, the Drv handler and every walk of the evaluator, run with
** a tracer that writes what each hook reports; nothing here decides a
** branch or reads a handler's table itself.  A call that only learns the
** size is followed by one with a buffer of that size, and the path shown
** is the last call's.  The answer shown last is always the real call's.
** `query` takes its reason for a failed answer from here (WhyNoAnswer), so
** that both commands say the same thing.
*/
#include <cstdio>
#include <map>

#include "tools/cli/commands/commands.h"
#include "tools/cli/shared/json.h"
#include "tools/cli/shared/step_trace.h"
#include "tools/cli/shared/tree_read.h"
#include "tools/common/echo.h"

namespace zel::cli {

using namespace zel;

namespace {

/* "integer parameter 28 (paper_code)" */
std::string ParamMissing(const Names& names, bool isString, uint32_t index) {
    // The kind word comes first, then the index; the symbol's name follows in parentheses only
    // when the names know one, so parameter 28 named paper_code reads "integer parameter 28
    // (paper_code)", and an unnamed one reads just "integer parameter 28".
    std::string s =
        std::string(isString ? "string" : "integer") + " parameter " + std::to_string(index);
    if (const ParamSymbol* p = names.Param(isString, index)) s += " (" + p->name + ")";
    return s;
}

// Always speaks of an integer parameter, and counts the record's integer parameters, or 0 when
// there is no record: for example "integer parameter 28 (paper_code) is missing (the query has
// 3)".
std::string MissingWithCount(const Names& names, uint32_t index, const DataBaseQuery* q) {
    return ParamMissing(names, false, index) + " is missing (the query has " +
           std::to_string(q ? q->cIntParams : 0) + ")";
}

/* One walk of the evaluator: one step per node entered, one per guard that
** did not pass. */
struct WalkStep {
    // The number of nodes open when the step was entered, so the walk's root has depth 0 and a
    // skipped guard sits at the depth of the list's children.
    int depth = 0;
    uint32_t number = 0;
    Node node{};
    bool skippedGuard = false;
    // Stays DBR_NOT_FOUND unless Leave sets it; a skipped guard is never entered or left, so it
    // keeps this value.
    int32_t rc = DBR_NOT_FOUND;
    std::string note;     /* why it was entered */
    std::string selected; /* a switch's value */
    // The labels of the cases tested without a match, in the order the Case hook reported them.
    std::vector<std::string> passedOver;
};

/* Writes the path of one call as its hooks report it: each handler step,
** and each walk once it has ended.  Lines that explain a failure are kept
** aside (per-item keys that answered are not shown), and the first reason
** met becomes `why`. */
class ExplainTracer : public StepTracer {
public:
    // The route picks the first path line; only the option-list route sets row_ and only the
    // parameter-set route sets parameterSet_, and Finish relies on these two to choose its checks.
    // walkQuery_ and walkKey_ start as the call's own record and key, and later hooks replace them
    // per item or part.
    ExplainTracer(const Database& db, const DataBaseQuery* q, int family, uint16_t key)
        : img_(db.img), names_(db.GetNames()), q_(q), walkQuery_(q), key_(key), walkKey_(key) {
        switch (RouteOf(family, key)) {
        case ROUTE_ORDINARY: path += "route: lookup, then read\n"; break;
        case ROUTE_OPTION_LIST:
            path += "route: option list\n";
            row_ = OptionListRowOf(key);
            break;
        case ROUTE_COMPOSITE: path += "route: composite command sequence\n"; break;
        case ROUTE_PARAMETER_SET:
            path += "route: parameter-set record, from the selector table\n";
            parameterSet_ = true;
            break;
        }
    }

    std::string printer; /* the printer line, when the record names one */
    std::string path;
    std::string why;

    /* ---- the evaluator ---- */
    void Enter(uint32_t number, Node node) override {
        // Steps are cleared only when no node is open, that is, at the start of a new walk; the
        // last walk was already rendered when its root was left.
        if (open_.empty()) steps_.clear();
        WalkStep s;
        s.depth = static_cast<int>(open_.size());
        s.number = number;
        s.node = node;
        // The entered node takes the note a passed guard or a matched case left, and pending_ is
        // left empty so that a later node cannot reuse it.
        s.note.swap(pending_);
        steps_.push_back(s);
        // An index is kept rather than a pointer, because push_back may move steps_.
        open_.push_back(steps_.size() - 1);
    }
    void Leave(int32_t rc) override {
        steps_[open_.back()].rc = rc;
        open_.pop_back();
        // Only the close of the outermost node ends a walk; its result becomes walkRc_ and all its
        // steps are rendered at once, so Outcome can look ahead at a step's children.
        if (!open_.empty()) return;
        walkRc_ = rc;
        Emit(RenderSteps());
    }
    void Guard(uint32_t number, Node guard, int32_t value, bool passed) override {
        // The tested parameter is the tag of the open node (the guarded list); with no node open,
        // the text says "the parameter".
        const WalkStep* list = Current();
        const std::string p =
            list ? names_.ParamText(false, NodeTag(list->node)) : std::string("the parameter");
        const std::string tested = p + " = " + std::to_string(value);
        if (passed) {
            // A passed guard adds no step of its own: its note waits in pending_ for the node it
            // leads into.
            pending_ = "passed, " + tested;
            return;
        }
        // A failed guard is recorded as a step that is never opened, at the depth its node would
        // have had.
        WalkStep s;
        s.depth = static_cast<int>(open_.size());
        s.number = number;
        s.node = guard;
        s.skippedGuard = true;
        s.note = "skipped, " + tested;
        steps_.push_back(s);
    }
    void GuardSearch(uint32_t, uint32_t count, int32_t value) override {
        WalkStep* list = Current();
        if (list == nullptr) return;
        // Replaces the selection text, while CaseSearch appends to it and Selected replaces it in
        // turn, so what a switch shows depends on the order of these hooks.
        list->selected = Plural(count, "guard") + " searched through the index for " +
                         names_.ParamText(false, NodeTag(list->node)) + " = " +
                         std::to_string(value);
    }
    void CaseSearch(uint32_t, uint32_t count, uint32_t) override {
        WalkStep* sw = Current();
        if (sw != nullptr)
            sw->selected += "; " + Plural(count, "case") + " searched through the index";
    }
    void Selected(int32_t rc, uint32_t value) override {
        WalkStep* sw = Current();
        if (sw != nullptr) sw->selected = SelectedText(sw->node, rc, value);
    }
    void Case(uint32_t, Node c, bool match) override {
        WalkStep* sw = Current();
        // A match becomes the note of the next entered node, whether or not a switch is open; a
        // miss is only recorded when a switch is open.
        if (match)
            pending_ = CaseLabel(img_, c);
        else if (sw != nullptr)
            sw->passedOver.push_back(CaseLabel(img_, c));
    }
    void Directory(uint16_t key, int32_t rc, uint32_t root) override {
        // The lookup result also sets walkRc_, so a walk that ends at the directory still leaves a
        // result for DefaultEntry to test.
        walkKey_ = key;
        walkRc_ = rc;
        directoryShown_ = true;
        // Indented by depth_, the depth of the current step's lines, not by a node's depth.
        const std::string pad(2 * depth_, ' ');
        std::string line;
        if (rc == DBR_OK) {
            line =
                pad + "directory: key " + names_.KeyText(key) + " -> " + names_.Node(root) + "\n";
        } else {
            line = pad + "key " + names_.KeyText(key) +
                   (rc == DBR_NO_KEY ? " is not in the directory: DBR_NO_KEY\n"
                                     : ": the directory is absent or empty: DBR_FAILED\n");
            Note(rc == DBR_NO_KEY ? "key " + Hex(key) + " is not in the directory"
                                  : "the directory is absent or empty");
        }
        // Kept per key, with the latest line for a key replacing an earlier one, so that ItemValue
        // can print the lookup of a failing item whose directory step was not reported since its
        // ItemKey.
        directoryLines_[key] = line;
        Emit(line);
    }
    void OutsideTable(uint32_t number) override {
        // A node outside the table fails the walk, whatever the walk's own Leave reported.
        walkRc_ = DBR_FAILED;
        Note("node " + std::to_string(number) + " lies outside the node table");
        Emit(std::string(2 * depth_, ' ') + "node " + std::to_string(number) +
             " lies outside the node table: DBR_FAILED\n");
    }

    /* ---- the entry sequence ---- */
    void PrinterOpened(bool opened) override {
        printerTried_ = true;
        printerOpened_ = opened;
        // Replaced on each report; RunExplain prints it on its own line before the path.
        printer = opened ? "printer: opened by name\n"
                         : "printer: no printer of that name; the query goes on without one\n";
    }

    /* ---- option lists ---- */
    void OptionStep(uint32_t step) override {
        // Each step starts with no item keys counted, nothing held, lines indented once, and the
        // call's own record, since the per-item keys swap in derived records. The step texts read
        // row_, which only the option-list route sets.
        step_ = static_cast<OptionListStep>(step);
        itemKeys_ = 0;
        held_ = false;
        depth_ = 1;
        walkQuery_ = q_;
        switch (step_) {
        case OPTION_STEP_ITEMS:
            // A nonzero listCategory means the items come from that category of the
            // OptionListTable; 0 means they are the leaf of the key itself.
            path += row_->listCategory != 0
                        ? "items: category " + std::to_string(row_->listCategory) +
                              " of the OptionListTable\n"
                        : "items: the leaf of key " + names_.KeyText(key_) + "\n";
            break;
        case OPTION_STEP_CATEGORY_VALUES:
            path += "info1: each item's value in category " + std::to_string(row_->category) + "\n";
            break;
        case OPTION_STEP_PER_ITEM_KEYS:
            path += "per item: key";
            for (uint16_t k : PerItemKeys(*row_)) path += " " + names_.KeyText(k);
            path += " under a derived record with " + names_.ParamText(false, row_->variedParam) +
                    " = the item\n";
            // Per-item walks sit one level deeper, under the line that names their item.
            depth_ = 2;
            break;
        case OPTION_STEP_MEMBERSHIP:
            path += "reference list (info3): the leaf of key " +
                    names_.KeyText(row_->referenceKey) + "\n";
            break;
        case OPTION_STEP_DEFAULT_MARKS:
            path += "default entry: key " + names_.KeyText(row_->defaultKey) + "\n";
            Hold(); /* a missing entry is no failure of its walk */
            break;
        }
    }
    void Category(uint16_t category, int32_t rc, uint32_t items) override {
        // The category's item count is kept so that FinishOptionList can tell a list longer than
        // its category.
        categoryItems_ = items;
        if (rc != DBR_OK)
            Note("category " + std::to_string(category) + " is not in the OptionListTable");
    }
    void Items(const uint8_t* words, uint32_t n) override {
        items_ = n;
        std::string list;
        for (uint32_t i = 0; i < n; i++)
            list += (i ? ", " : "") + std::to_string(static_cast<int32_t>(ReadLE32(words + 4 * i)));
        path += "  " + Plural(n, "item") + (n == 0 ? "" : ": " + list) + "\n";
    }
    void CategoryValue(uint32_t item, int32_t rc, uint32_t) override {
        // Items found in the category add nothing; DBR_NOT_FOUND means the item is missing, and
        // any other failure is reported as the category running past the table.
        if (rc == DBR_OK) return;
        const std::string it = "item " + std::to_string(static_cast<int32_t>(item));
        const std::string category = std::to_string(row_->category);
        if (rc == DBR_NOT_FOUND) {
            path += "  " + it + " is not in category " + category + ": DBR_NOT_FOUND\n";
            Note(it + " is not in category " + category);
        } else {
            path += "  " + it + ": category " + category +
                    " runs past the OptionItemTable: " + ResultName(rc) + "\n";
            Note("category " + category + " runs past the OptionItemTable");
        }
    }
    void ItemKey(uint32_t item, uint16_t key, const DataBaseQuery* derived) override {
        item_ = static_cast<int32_t>(item);
        itemKeys_++;
        directoryShown_ = false;
        walkKey_ = key;
        // The derived record becomes the one the walk reads, so Why counts that record's
        // parameters; Hold keeps the walk's lines and notes aside until ItemValue knows whether
        // the item failed.
        walkQuery_ = derived;
        Hold();
    }
    void ItemValue(int32_t evaluated, int32_t read, uint32_t) override {
        // The held notes are released first, so note-taking returns to `why` even for an item that
        // answered; an answered item's held lines are dropped by the next Hold.
        const std::string inner = Release();
        if (evaluated == DBR_OK && read == DBR_OK) return;
        const std::string it = "item " + std::to_string(item_);
        // A failing item shows a heading, then its lookup line if it was not shown for this item,
        // then the held walk.
        path += "  " + it + ", key " + names_.KeyText(walkKey_) + ":\n";
        if (!directoryShown_) path += directoryLines_[walkKey_];
        path += heldText_;
        // A failed evaluation takes precedence, with the walk's own reason in parentheses;
        // DBR_MORE_DATA on the read means the value exceeds the 4 bytes an item value holds.
        if (evaluated != DBR_OK)
            Note(it + ": key " + Hex(walkKey_) + " answered " + ResultName(evaluated) +
                 (inner.empty() ? "" : " (" + inner + ")"));
        else if (read == DBR_MORE_DATA)
            Note(it + ": the value of key " + Hex(walkKey_) + " is longer than 4 bytes");
        else
            Note(it + ": the value of key " + Hex(walkKey_) +
                 " cannot be read: " + ResultName(read));
    }
    void ReferenceList(int32_t rc, const uint8_t*, uint32_t) override {
        if (rc != DBR_OK)
            Note("the reference list (key " + Hex(row_->referenceKey) + ") answered " +
                 ResultName(rc));
    }
    void Membership(uint32_t item, int32_t rc, uint32_t) override {
        // Any failure here is reported as the reference list running out before this item.
        if (rc != DBR_OK)
            Note("the reference list (key " + Hex(row_->referenceKey) +
                 ") is used up before item " + std::to_string(static_cast<int32_t>(item)));
    }
    void DefaultEntry(int32_t rc, uint32_t, uint32_t) override {
        // The held walk is always shown, because the default entry is evaluated once for the whole
        // list.
        const std::string inner = Release();
        path += heldText_;
        if (rc != DBR_NOT_FOUND) {
            if (!inner.empty()) Note(inner);
            // The walk found a leaf (walkRc_ is DBR_OK) but the read failed, so the leaf is not
            // the item-and-mark entry.
            if (rc != DBR_OK && walkRc_ == DBR_OK) {
                path += "  the entry is not an item and a mark (" +
                        std::to_string(OPTION_DEFAULT_ENTRY_SIZE) + " bytes): " + ResultName(rc) +
                        "\n";
                Note("the default entry (key " + Hex(row_->defaultKey) +
                     ") is not an item and a mark");
            }
        } else if (row_->defaultOptional) {
            path += "  no default entry: the list carries no mark\n";
        } else {
            Note("the default entry (key " + Hex(row_->defaultKey) + ") has no leaf");
        }
    }

    /* ---- composites ---- */
    void CompositeRow(int32_t rc, uint32_t entry, uint32_t parts) override {
        // Every part is evaluated for the command-part key, so walkKey_ is set to it for the leaf
        // lines of all parts.
        depth_ = 1;
        walkKey_ = DRV_KEY_COMMAND_PART;
        if (rc != DBR_OK) {
            Note("no row of the CompositeTable holds key " + Hex(key_));
            path += "no row of the CompositeTable holds key " + Hex(key_) + ": DBR_NOT_FOUND\n";
            return;
        }
        path += "CompositeTable row " + std::to_string(entry) + ": " + Plural(parts, "part") +
                ", each evaluated for key " + Hex(DRV_KEY_COMMAND_PART) + "\n";
    }
    void Part(uint32_t l, uint32_t node) override {
        // The part's node waits here for PartLeaf; only notes are held, so the part's walk lines
        // go straight to path.
        partNode_ = static_cast<int64_t>(node);
        path += "part " + std::to_string(l) + ": " + names_.Node(node) + "\n";
        HoldNotes();
    }
    void PartLeaf(uint32_t l, int32_t rc, const LeafNode&) override {
        const std::string part = "part " + std::to_string(l);
        // A negative partNode_ means no Part hook came before this leaf, which is reported as a
        // position past the part list.
        if (partNode_ < 0) {
            path += part + ": position beyond the part list: DBR_FAILED\n";
            Note(part + " lies beyond the part list");
            return;
        }
        const std::string inner = Release();
        const std::string node = names_.Node(static_cast<uint32_t>(partNode_));
        // Part nodes are pushed in order, so PartSize can name part l by index when l is within
        // the list.
        partNodes_.push_back(node);
        partNode_ = -1;
        if (rc == DBR_OK) return;
        Note(part + " (" + node + ") answered " + ResultName(rc) +
             (rc == DBR_NOT_FOUND
                  ? ": no leaf of key " + Hex(DRV_KEY_COMMAND_PART) + " under this query"
                  : "") +
             (inner.empty() ? "" : " (" + inner + ")"));
    }
    void PartSize(uint32_t l, int32_t rc, DWORD) override {
        if (rc != DBR_OK && l < partNodes_.size())
            Note("the value of part " + std::to_string(l) + " (" + partNodes_[l] +
                 ") cannot be built: " + ResultName(rc));
    }

    /* ---- the parameter set ---- */
    void SelectorParam(uint32_t param, bool present, int32_t value) override {
        selectorsRead_ = true;
        if (!present) {
            Note(MissingWithCount(names_, param, q_));
            std::string needed;
            // Joins the selector parameters with commas and " and " before the last, so three
            // parameters x, y, z read "x, y and z".
            for (uint32_t f = 0; f < PARAMETER_SET_SELECTOR_KEYS; f++)
                needed += (f == 0                                 ? ""
                           : f + 1 == PARAMETER_SET_SELECTOR_KEYS ? " and "
                                                                  : ", ") +
                          std::to_string(kParameterSetSelectorParams[f]);
            path += "integer parameters " + needed + " are needed; the query has " +
                    std::to_string(q_ ? q_->cIntParams : 0) + "\n";
            return;
        }
        // Present selectors are collected as "name = value", separated by commas, for the line
        // SelectorMatch writes.
        selectorValues_ += (selectorValues_.empty() ? "" : ", ") + names_.ParamText(false, param) +
                           " = " + std::to_string(value);
    }
    void RowSearch(uint32_t) override { rowSearched_ = true; }
    void SelectorMatch(uint32_t row, uint32_t rows, const uint8_t* fields) override {
        path += selectorValues_ + "\n";
        // No fields means no row matched; otherwise the four record numbers follow the selector
        // fields in the row, and they are labelled A to D.
        if (fields == nullptr) {
            Note("no selector row matches " + selectorValues_);
            path += "no selector row matches (" + Plural(rows, "row") + ")\n";
            return;
        }
        // Kept so FinishParameterSet can name the row whose record lies outside its table.
        matchedRow_ = static_cast<int64_t>(row);
        auto record = [&](uint32_t p) {
            return std::to_string(SelectorField(fields, PARAMETER_SET_SELECTOR_KEYS + p));
        };
        path += "selector row " + std::to_string(row) + " matches: records A " + record(0) +
                ", B " + record(1) + ", C " + record(2) + ", D " + record(3) +
                (rowSearched_ ? " (found through the rows' index)" : "") + "\n";
    }

    /* After the call: what the hooks could not say, from its result. */
    void Finish(int32_t rc) {
        // The hooks cannot report every failure, so the call's result and the recorded state
        // supply the reason; DBR_OK and DBR_MORE_DATA need none.
        if (rc == DBR_OK || rc == DBR_MORE_DATA) return;
        if (row_ != nullptr) FinishOptionList(rc);
        if (parameterSet_) FinishParameterSet(rc);
    }

private:
    // The innermost open step. The pointer is used at once, because the next push_back into steps_
    // may move it.
    WalkStep* Current() { return open_.empty() ? nullptr : &steps_[open_.back()]; }

    void Note(const std::string& reason) {
        // Only the first reason is kept. While notes are held they go to heldWhy_, so a held
        // walk's reason reaches `why` only if its item or part then fails.
        std::string& target = holdNotes_ ? heldWhy_ : why;
        if (target.empty()) target = reason;
    }
    /* Text and notes kept aside until the step that wrote them ends. */
    void Hold() {
        held_ = true;
        heldText_.clear();
        HoldNotes();
    }
    void HoldNotes() {
        holdNotes_ = true;
        heldWhy_.clear();
    }
    /* Ends keeping aside: the notes kept (the held text stays in heldText_). */
    std::string Release() {
        held_ = holdNotes_ = false;
        return heldWhy_;
    }
    // The target depends on held_ alone, so HoldNotes without Hold still writes lines to path.
    void Emit(const std::string& text) { (held_ ? heldText_ : path) += text; }

    void FinishOptionList(int32_t rc) {
        // step_ is the last step the call reached, which is where it stopped.
        switch (step_) {
        case OPTION_STEP_ITEMS:
            if (row_->listCategory != 0) break;
            if (walkRc_ == DBR_OK)
                Note("the item list of key " + Hex(key_) + " cannot be read");
            else
                why = "the item list (key " + Hex(key_) +
                      "): " + (why.empty() ? ResultName(rc) : why);
            break;
        case OPTION_STEP_CATEGORY_VALUES:
            // Only a DBR_FAILED with more items than the category holds is explained here.
            if (rc == DBR_FAILED && items_ > categoryItems_) {
                path += "  " + Plural(items_, "item") + ", more than the " +
                        std::to_string(categoryItems_) + " of category " +
                        std::to_string(row_->category) + ": DBR_FAILED\n";
                Note("the list has more items than category " + std::to_string(row_->category));
            }
            break;
        case OPTION_STEP_PER_ITEM_KEYS:
            // A count of zero means the call failed before any derived record was made: either the
            // varied parameter was missing or the record could not be built.
            if (itemKeys_ != 0) break;
            if (rc == DBR_NO_PARAM) {
                const std::string w = MissingWithCount(names_, row_->variedParam, q_);
                path += "  -> DBR_NO_PARAM: " + w + "\n";
                Note(w);
            } else {
                Note("no memory for the derived record");
            }
            break;
        default: break;
        }
        // A fallback, kept only when nothing earlier gave a reason.
        Note("the option list answered " + ResultName(rc));
    }

    void FinishParameterSet(int32_t rc) {
        // With no selector read, DBR_FAILED can only come from the tables; after a match, it comes
        // from a record the row names.
        if (!selectorsRead_ && rc == DBR_FAILED) {
            path += "the selector table or a record table is absent: DBR_FAILED\n";
            Note("the selector table or a record table is absent");
        } else if (matchedRow_ >= 0 && rc == DBR_FAILED) {
            Note("a record that selector row " + std::to_string(matchedRow_) +
                 " names lies outside its table");
        }
    }

    std::string SelectedText(Node sw, int32_t rc, uint32_t value) const {
        const uint32_t kind = NodeKindOf(sw);
        const uint32_t tag = NodeTag(sw);
        // On success the text depends on the switch kind: a mask switch shows the masked
        // parameter, printer and locale switches show their source value, and any other kind shows
        // the parameter.
        if (rc == DBR_OK) {
            const std::string v = std::to_string(static_cast<int32_t>(value));
            switch (kind) {
            case NODE_MASK_SWITCH: return names_.ParamText(false, tag) + " & mask = " + v;
            case NODE_PRINTER_DATA_SWITCH: return "printer value = " + v;
            case NODE_LOCALE_SWITCH: return "country code = " + v;
            default: return names_.ParamText(false, tag) + " = " + v;
            }
        }
        if (kind == NODE_PRINTER_DATA_SWITCH && rc == DBR_NOT_FOUND)
            return "the printer holds no such value: only a last default is taken";
        // A plain or mask switch fails on a missing integer parameter, the one its tag names.
        if (kind == NODE_SWITCH || kind == NODE_MASK_SWITCH)
            return ParamMissing(names_, false, tag) + " is missing";
        return "the selector answered " + ResultName(rc);
    }

    std::string Why(Node n, int32_t rc) const {
        const uint32_t kind = NodeKindOf(n);
        // The walk's record, not always the call's: for a per-item key it is the derived record,
        // so the count given is that record's.
        const DataBaseQuery* q = walkQuery_;
        switch (rc) {
        case DBR_NO_PARAM: return MissingWithCount(names_, NodeTag(n), q);
        case DBR_NO_STRING_PARAM:
            return ParamMissing(names_, true, NodeTag(n)) + " is missing (the query has " +
                   std::to_string(q ? q->cStringParams : 0) + ")";
        case DBR_NO_PRINTER: return NoPrinter();
        case DBR_NO_KEY:
            return "the printer-data value names (key 0x0008) are not in the directory";
        case DBR_FAILED:
            if (kind == NODE_LOCALE_SWITCH) return "the locale selector failed";
            if (kind == NODE_PRINTER_DATA_SWITCH) return "the printer-data selector failed";
            return "malformed node or reference";
        // An empty reason for any other result; Outcome still notes it, with the node's label
        // appended.
        default: return "";
        }
    }

    /* Why a printer-data switch found no printer: the name that could not
    ** be opened, or a record that names none. */
    std::string NoPrinter() const {
        const std::string none = "the printer-data switch has no printer";
        // Three cases: the name given could not be opened, no name was tried and the record
        // carries no printer handle, or neither of these is known.
        if (printerTried_ && !printerOpened_ && q_ != nullptr)
            return none + ": no printer named '" + EchoText(Utf16ToUtf8(q_->pPrinterName)) +
                   "' could be opened";
        if (!printerTried_ && q_ != nullptr && q_->hPrinter == nullptr)
            return none + ": the query names none";
        return none;
    }

    /* The walk just ended, one line a step, below the current depth. */
    std::string RenderSteps() {
        std::string out;
        // Steps are rendered in the order they were entered, so a parent's line and note come
        // before its children's.
        for (size_t i = 0; i < steps_.size(); i++) out += RenderStep(i) + "\n";
        return out;
    }

    std::string RenderStep(size_t i) {
        const WalkStep& s = steps_[i];
        // A step's depth within its walk plus depth_: a depth-1 node in a per-item walk, with
        // depth_ of 2, is indented by six spaces.
        std::string line(2 * (s.depth + depth_), ' ');
        const uint32_t kind = NodeKindOf(s.node);
        const std::string label = names_.Node(s.number);
        if (s.skippedGuard)
            return line + label + ": guard " + std::to_string(NodeTag(s.node)) + ": " + s.note;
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
        return line + Outcome(i, label);
    }

    /* What a step's result says, when its children do not say it already. */
    std::string Outcome(size_t i, const std::string& label) {
        const WalkStep& s = steps_[i];
        const uint32_t kind = NodeKindOf(s.node);
        bool childHasRc = false, hasChild = false;
        // Because of this look-ahead, only a node whose failure no child repeats gives the reason;
        // DBR_NOT_FOUND passes up silently from children.
        for (size_t j = i + 1; j < steps_.size() && steps_[j].depth > s.depth; j++)
            if (steps_[j].depth == s.depth + 1 && !steps_[j].skippedGuard) {
                hasChild = true;
                if (steps_[j].rc == s.rc) childHasRc = true;
            }
        // A leaf reports only whether it answered the walk's key.
        if (IsLeafKind(kind))
            return s.rc == DBR_OK ? "  -> the leaf for key " + Hex(walkKey_) : "  -> not this key";
        if (s.rc != DBR_OK && s.rc != DBR_NOT_FOUND && !childHasRc) {
            const std::string w = Why(s.node, s.rc);
            // The node's label is appended to the note, so `why` names where the failure arose.
            Note(w + ", at " + label);
            return "  -> " + ResultName(s.rc) + ": " + w;
        }
        // DBR_NOT_FOUND with no entered child means no guard passed or no case matched here; a
        // sequence or a guard that finds nothing says nothing.
        if (s.rc == DBR_NOT_FOUND && !hasChild && kind != NODE_SEQUENCE && kind != NODE_GUARD) {
            const bool list = kind == NODE_GUARDED_LIST;
            Note(std::string(list ? "no guard passed" : "no case matched") + " at " + label);
            return list ? "  -> no guard passed" : "  -> no case matched";
        }
        // Only the walk's root says that the whole path found no leaf.
        if (s.rc == DBR_NOT_FOUND && s.depth == 0)
            return "  -> no leaf for key " + Hex(walkKey_) + " on this path";
        return "";
    }

    const DataBaseImage* img_;
    const Names& names_;
    const DataBaseQuery* q_;
    const DataBaseQuery* walkQuery_; /* the record the current walk reads */
    uint16_t key_;
    uint16_t walkKey_;        /* the key the current walk is for */
    int depth_ = 0;           /* indentation of the current step's lines */
    int32_t walkRc_ = DBR_OK; /* the last walk's result */
    std::vector<WalkStep> steps_;
    // Indices into steps_ of the nodes entered and not yet left, innermost last.
    std::vector<size_t> open_;
    // The note the next entered node takes: a passed guard's test or a matched case's label.
    std::string pending_;
    std::map<uint16_t, std::string> directoryLines_;
    // held_ diverts emitted lines into heldText_; holdNotes_ diverts notes into heldWhy_.
    bool held_ = false, holdNotes_ = false;
    bool printerTried_ = false, printerOpened_ = false;
    std::string heldText_, heldWhy_;
    /* option lists */
    const OptionListRow* row_ = nullptr;
    OptionListStep step_ = OPTION_STEP_ITEMS;
    int32_t item_ = 0;
    uint32_t items_ = 0, categoryItems_ = 0;
    uint32_t itemKeys_ = 0;       /* per-item keys evaluated in this step */
    bool directoryShown_ = false; /* the current item's lookup was reported */
    /* composites */
    int64_t partNode_ = -1;
    std::vector<std::string> partNodes_;
    /* the parameter set */
    bool parameterSet_ = false, selectorsRead_ = false, rowSearched_ = false;
    std::string selectorValues_;
    // The selector row that matched, or -1 when none did.
    int64_t matchedRow_ = -1;
};

/* The call as a caller makes it, recorded: a call that learns the size is
** followed by one with that much room, whose path is the one kept. */
ExplainTracer TraceCall(const Database& db, int family, uint16_t key, const DataBaseQuery& q) {
    // The first call asks for the size only, with no buffer.
    ExplainTracer first(db, &q, family, key);
    DWORD size = 0;
    int32_t rc = AccessTraced(db, family, key, &q, 0, nullptr, &size, first);
    // Any result but DBR_MORE_DATA ends the call here, and this call's path is the one kept.
    if (rc != DBR_MORE_DATA) {
        first.Finish(rc);
        return first;
    }
    // A fresh tracer, so the path shown holds only the second call's steps; the bytes written to
    // the buffer are not used.
    ExplainTracer second(db, &q, family, key);
    std::vector<uint8_t> buf(static_cast<size_t>(size) + 1, 0);
    DWORD got = 0;
    rc = AccessTraced(db, family, key, &q, size, buf.data(), &got, second);
    second.Finish(rc);
    return second;
}

std::string AnswerText(const Database& db, const Answer& a) {
    // For example "DBR_OK, 4 bytes: " and the value's summary, or, when the size was written,
    // "DBR_MORE_DATA, size 12".
    std::string answer = ResultName(a.rc);
    if (a.rc == DBR_OK)
        answer += ", " + Plural(static_cast<uint32_t>(a.bytes.size()), "byte") + ": " +
                  SummariseValue(db, a);
    else if (a.rc == DBR_MORE_DATA && a.sizeWritten)
        answer += ", size " + std::to_string(a.size);
    return answer;
}

/* The key, the database and the query's parameters, the path as the text's
** lines, the real call's answer and why it failed (null on DBR_OK). */
void PrintExplainJson(const Database& db, uint16_t key, const Query& query, const std::string& out,
                      const Answer& a, const std::string& why) {
    const Names& names = db.GetNames();
    Json j = KeyJson(key, names);
    j["database"] = db.name;
    j["params"] = QueryParamsJson(query, names);
    Json lines = Json::array();
    // The heading line is skipped; the lines after it, up to the answer, form the path.
    size_t start = out.find('\n') + 1;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    j["path"] = lines;
    j.update(AnswerJson(db, a));
    // An empty reason is written as null, so a successful answer has a null `why`.
    j["why"] = why.empty() ? Json(nullptr) : Json(why);
    std::fputs(JsonText(j).c_str(), stdout);
}

} // namespace

// Only the traced call is made, and only its reason is returned; `query` then shows the same
// reason that `explain` does.
std::string WhyNoAnswer(const Database& db, int family, uint16_t key, Query& query) {
    const DataBaseQuery q = query.Record();
    return TraceCall(db, family, key, q).why;
}

int RunExplain(const Database& db, Family family, uint16_t key, Query& query, bool json) {
    RequireKeyInFamily(family, key);
    // The traced calls record the path, and a separate call gives the answer shown, which is
    // always the real call's.
    const DataBaseQuery q = query.Record();
    const ExplainTracer trace = TraceCall(db, family, key, q);
    const Answer a = Ask(db, family, key, query);
    // The heading names the family, the key, the database and the query; the printer line and the
    // path follow.
    const std::string out = std::string(FamilyName(family)) + " " + db.GetNames().KeyText(key) +
                            " in " + EchoText(db.name, 0) + ", query: " + query.Describe() + "\n" +
                            trace.printer + trace.path;
    // A reason is shown only when the real answer is not DBR_OK, even if the traced call failed.
    const std::string why = a.rc == DBR_OK ? "" : trace.why;
    if (json) {
        PrintExplainJson(db, key, query, out, a, why);
    } else {
        std::string text = out + "answer: " + AnswerText(db, a) + "\n";
        if (!why.empty()) text += "why: " + why + "\n";
        std::fputs(text.c_str(), stdout);
    }
    // Only DBR_OK gives EXIT_ANSWER; any other result gives EXIT_RESULT.
    return a.rc == DBR_OK ? EXIT_ANSWER : EXIT_RESULT;
}

} // namespace zel::cli
