/*
** list_warnings.cpp - option lists that a description leaves unable to
** answer, found across the structures the Drv's option-list handler joins
** (drv/routes.cpp: the option-list rows).  Each warning stands at the text
** that the handler would fail on, with a note where the cause lies:
**   - a list whose default entry has no root: the handler asks for the
**     default entry's key and answers DBR_NO_KEY for the whole list;
**   - an item that its row's category does not hold: the handler looks
**     every item up in that category and fails the list at the first one
**     missing;
**   - a per-item key that gives no answer for an item: the handler asks it
**     once per item, with the row's parameter set to the item, and fails the
**     list at the first item it cannot read;
**   - a list whose membership list (0x1011 against 0x1010) ends before the
**     list does: the handler answers DBR_FAILED once the reference list is
**     used up with items still to mark, so the two lists must end alike.
** Lists whose items a tree chooses by parameter are left alone: only a list
** written as one constant leaf (`const KEY a, b, ...`, a root that is a
** leaf) has items known here.
*/
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "drv/drv.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/text_report.h"

namespace zel {
namespace dsl {

namespace {

const uint32_t kNone = UINT32_MAX;

class ListWarner : TextReport {
public:
    ListWarner(const AstDescription& d, const CompiledImage& ci, const std::string& file,
               DiagnosticList* diags)
        : TextReport(d, ci, file, diags) {}

    void Run() {
        uint32_t count = 0;
        const OptionListRow* rows = OptionListRows(&count);
        for (uint32_t r = 0; r < count; ++r) {
            const OptionListRow& row = rows[r];
            const uint32_t root = RootOf(row.key);
            if (root == kNone) continue;
            if (row.defaultKey != 0) DefaultEntry(row, root);
            std::vector<int64_t> items;
            if (row.listCategory != 0 || !ConstantList(root, &items)) continue;
            if (row.category != 0) ItemsInCategory(row, root, items);
            if (row.variedParam != OPTION_LIST_NO_PARAM) PerItemKeys(row, root, items);
            if (row.referenceKey != 0) ReferenceList(row, root, items);
        }
    }

private:
    /* The node of a key's first directory entry, or kNone. */
    uint32_t RootOf(uint32_t key) const {
        for (uint32_t i = 0; i < img_.directoryCount; ++i)
            if (img_.directoryKeys[i] == key) return img_.directoryNodes[i];
        return kNone;
    }

    /* The numbers of a numeric leaf that stands as a key's root. */
    bool ConstantList(uint32_t node, std::vector<int64_t>* out) const {
        const Node n = img_.nodes[node];
        const uint32_t kind = NodeKindOf(n), at = NodeIndex(n), count = NodeCount(n);
        for (uint32_t i = 0; i < count; ++i) {
            switch (kind) {
            case NODE_INT8: out->push_back(static_cast<int8_t>(img_.bytePool[at + i])); break;
            case NODE_UINT8: out->push_back(img_.bytePool[at + i]); break;
            case NODE_INT16: out->push_back(static_cast<int16_t>(img_.int16Pool[at + i])); break;
            case NODE_UINT16: out->push_back(img_.int16Pool[at + i]); break;
            case NODE_INT32: out->push_back(img_.int32Pool[at + i]); break;
            default: return false;
            }
        }
        return IsLeafKind(kind) && kind != NODE_COMPUTED && kind != NODE_TEXT && kind != NODE_BYTES;
    }

    void At(uint32_t node, int* line, int* column) const {
        const NodeOrigin* o = node < ci_.origins.size() ? &ci_.origins[node] : nullptr;
        *line = o ? o->line : 0;
        *column = o ? o->column : 0;
    }
    void Warning(WarningKind kind, uint32_t node, const std::string& m) {
        int line, column;
        At(node, &line, &column);
        Add(std::string(), line, column, m, DIAG_WARNING, kind);
    }
    void Note(uint32_t node, const std::string& m) {
        int line, column;
        At(node, &line, &column);
        Add(std::string(), line, column, m, DIAG_NOTE);
    }

    void DefaultEntry(const OptionListRow& row, uint32_t root) {
        if (RootOf(row.defaultKey) != kNone) return;
        Warning(WARN_LIST_WITHOUT_DEFAULT, root,
                "the option list of " + KeyText(row.key) +
                    " answers DBR_NO_KEY to every query: its default entry, " +
                    KeyText(row.defaultKey) +
                    ", has no root (a default that may be absent still needs a root, one "
                    "whose tree may answer nothing)");
    }

    const AstOptions* Category(uint32_t category) const {
        for (const AstOptions& o : d_.options)
            if (o.category == category) return &o;
        return nullptr;
    }

    void ItemsInCategory(const OptionListRow& row, uint32_t root,
                         const std::vector<int64_t>& items) {
        const AstOptions* cat = Category(row.category);
        for (int64_t item : items) {
            const bool held = cat && std::any_of(cat->items.begin(), cat->items.end(),
                                                 [&](const std::pair<uint32_t, uint32_t>& i) {
                                                     return i.first == item;
                                                 });
            if (held) continue;
            Warning(WARN_ITEM_NOT_IN_CATEGORY, root,
                    "item " + std::to_string(item) + " of the option list of " + KeyText(row.key) +
                        " is not in option category " + std::to_string(row.category) +
                        ", where the list looks every item up: the list fails at it");
            if (cat)
                Add(std::string(), cat->categoryPos.line, cat->categoryPos.column,
                    "category " + std::to_string(row.category) + " is given here", DIAG_NOTE);
            return;
        }
    }

    void PerItemKeys(const OptionListRow& row, uint32_t root, const std::vector<int64_t>& items);
    void ReferenceList(const OptionListRow& row, uint32_t root, const std::vector<int64_t>& items);
};

/* A per-item key read with the row's parameter set to the item: its root
** must answer for every item.  Known here for the usual shape, a guarded
** list on that parameter: an item with no guard of its value, and no
** member outside the guards that holds the key, gives no answer. */
void ListWarner::PerItemKeys(const OptionListRow& row, uint32_t root,
                             const std::vector<int64_t>& items) {
    for (uint16_t key : row.itemKeys) {
        if (key == 0) continue;
        const uint32_t keyRoot = RootOf(key);
        if (keyRoot == kNone) {
            Warning(WARN_ITEM_KEY_MISSING, root,
                    "the option list of " + KeyText(row.key) + " reads " + KeyText(key) +
                        " for each item, and that key has no root: the list fails");
            continue;
        }
        const Node list = img_.nodes[keyRoot];
        if (NodeKindOf(list) != NODE_GUARDED_LIST || NodeTag(list) != row.variedParam) continue;
        std::vector<uint32_t> guards;
        for (uint32_t c = NodeIndex(list); c < NodeIndex(list) + NodeCount(list); ++c) {
            const Node m = img_.nodes[c];
            if (NodeKindOf(m) != NODE_GUARD) {
                if (HoldsLeafOfKey(img_, c, key)) return; /* an answer for any item */
                continue;
            }
            guards.push_back(NodeTag(m));
        }
        for (int64_t item : items) {
            if (std::find(guards.begin(), guards.end(), item) != guards.end()) continue;
            Warning(WARN_ITEM_KEY_MISSING, root,
                    "item " + std::to_string(item) + " of the option list of " + KeyText(row.key) +
                        " has no " + KeyText(key) + ": the list reads it " +
                        Fmt("for each item with parameter %u set to the item", row.variedParam) +
                        ", and fails at this one");
            Note(keyRoot, Fmt("this guarded list on parameter %u has no guard %lld",
                              row.variedParam, static_cast<long long>(item)));
            break;
        }
    }
}

/* The reference list's items are matched in order against the list's; the
** handler fails when it has matched them all with items still to mark. */
void ListWarner::ReferenceList(const OptionListRow& row, uint32_t root,
                               const std::vector<int64_t>& items) {
    const uint32_t refRoot = RootOf(row.referenceKey);
    std::vector<int64_t> ref;
    if (refRoot == kNone || !ConstantList(refRoot, &ref)) return;
    size_t j = 0;
    for (size_t r = 0; r < items.size(); ++r) {
        if (j == ref.size()) {
            Warning(WARN_LIST_ENDS_APART, root,
                    "the option list of " + KeyText(row.key) + " answers DBR_FAILED: its item " +
                        std::to_string(items[r]) + " comes after the last item of " +
                        KeyText(row.referenceKey) +
                        " has been matched; the two lists must end with the same item");
            Note(refRoot,
                 "the list of " + KeyText(row.referenceKey) + " ends here with " +
                     (ref.empty() ? std::string("no item") : "item " + std::to_string(ref.back())));
            return;
        }
        if (items[r] == ref[j]) ++j;
    }
}

} // namespace

void WarnLists(const AstDescription& d, const CompiledImage& img, const std::string& file,
               DiagnosticList* diags) {
    ListWarner(d, img, file, diags).Run();
}

} // namespace dsl
} // namespace zel
