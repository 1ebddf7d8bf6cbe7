/*
** check_form.cpp - the compiler's form, table by table: each rule holds for
** every image the compiler emits, and what breaks one could not be written in
** a description (or would be written back other than it is).
*/
#include "tools/dsl/checker.h"

namespace zel {
namespace dsl {

namespace {

bool Printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

} // namespace

void Checker::CompilerForm() {
    NodeZeroHoldsTheRoots();
    UnusedFieldsAreZero();
    TextsArePrintable();
    DirectoryIsSorted();
    CompositePartsBackToBack();
    OptionItemsBackToBack();
    if (problems_.empty()) LayoutIsTheCompilers();
}

/* Node 0 is the sequence of the roots, which are nodes 1, 2, ... */
void Checker::NodeZeroHoldsTheRoots() {
    const Node z = img_.nodes[0];
    if (NodeKindOf(z) != NODE_SEQUENCE)
        Problem(Fmt("node 0 is of kind %s, where a compiled image has the sequence of its "
                    "roots",
                    NodeKindName(NodeKindOf(z)).c_str()));
    else if (NodeIndex(z) != 1)
        Problem(Fmt("node 0: its roots start at node %u; a compiled image has them from node 1 "
                    "on",
                    NodeIndex(z)));
}

/* Fields that nothing reads are 0: a sequence's tag, a default's info
** word, a label node's tag and a computed value's index. */
void Checker::UnusedFieldsAreZero() {
    for (uint32_t n = 0; n < img_.nodeCount; ++n) {
        const Node node = img_.nodes[n];
        const uint32_t kind = NodeKindOf(node);
        if (kind == NODE_SEQUENCE && NodeTag(node) != 0)
            Problem(Fmt("node %u: a sequence with tag 0x%04X; its tag is unused and must be 0", n,
                        NodeTag(node)));
        if (kind == NODE_DEFAULT && node.info != 0)
            Problem(Fmt("node %u: a default with info word 0x%08X; it is unused and must be 0", n,
                        node.info));
        if (kind == NODE_BYTES && ownedAside_[n] && NodeTag(node) != 0)
            Problem(Fmt("node %u: a label node with tag 0x%04X; its tag is unused and must "
                        "be 0",
                        n, NodeTag(node)));
        if (kind == NODE_COMPUTED && NodeIndex(node) != 0)
            Problem(Fmt("node %u: a computed value with index %u; its index is unused and "
                        "must be 0",
                        n, NodeIndex(node)));
    }
}

/* Texts and labels hold printable ASCII (0x20-0x7E), as the language
** writes them; a text's only NUL is its last byte. */
void Checker::TextsArePrintable() {
    for (uint32_t n = 0; n < img_.nodeCount; ++n) {
        const Node node = img_.nodes[n];
        const bool text = NodeKindOf(node) == NODE_TEXT && evaluated_[n];
        const bool label = NodeKindOf(node) == NODE_BYTES && ownedAside_[n];
        if (!text && !label) continue;
        const uint8_t* pool =
            text ? img_.bytePool : reinterpret_cast<const uint8_t*>(img_.stringPool);
        const uint8_t* p = pool + NodeIndex(node);
        const uint32_t length = text ? NodeCount(node) - 1 : NodeCount(node);
        for (uint32_t i = 0; i < length; ++i) {
            if (Printable(p[i])) continue;
            Problem(Fmt("node %u: byte 0x%02X at %u of its %s is not printable ASCII "
                        "(0x20-0x7E), which a description cannot write",
                        n, p[i], i, text ? "text" : "label"));
            break;
        }
    }
}

/* The directory is sorted by key. */
void Checker::DirectoryIsSorted() {
    for (uint32_t i = 1; i < img_.directoryCount; ++i)
        if (img_.directoryKeys[i] < img_.directoryKeys[i - 1])
            return Problem(Fmt("directory: key 0x%04X at position %u comes after key 0x%04X; "
                               "a compiled directory is sorted by key",
                               img_.directoryKeys[i], i, img_.directoryKeys[i - 1]));
}

/* Composites list their parts back to back, in order, and the part
** list holds nothing else. */
void Checker::CompositePartsBackToBack() {
    uint32_t end = 0;
    for (uint32_t i = 0; i < img_.compositeCount; ++i) {
        if (img_.compositeFirstParts[i] != end)
            return Problem(Fmt("composite 0x%04X: its parts start at %u of the part list, "
                               "where the composites before it end at %u; a compiled image "
                               "lists them back to back, in order",
                               img_.compositeKeys[i], img_.compositeFirstParts[i], end));
        end += img_.compositePartCounts[i];
    }
    if (end != img_.compositePartCount)
        Problem(Fmt("the composite part list holds %u entry(ies) after the last "
                    "composite's parts, which nothing reads",
                    img_.compositePartCount - end));
}

/* Option categories list their items back to back, in order, each at
** least one, and the item table holds nothing else. */
void Checker::OptionItemsBackToBack() {
    uint32_t end = 0;
    for (uint32_t i = 0; i < img_.optionListCount; ++i) {
        if (img_.optionItemCounts[i] == 0)
            return Problem(Fmt("option category %u has no items; a description gives every "
                               "category at least one",
                               img_.optionCategories[i]));
        if (img_.optionFirstItems[i] != end)
            return Problem(Fmt("option category %u: its items start at %u of the item table, "
                               "where the categories before it end at %u; a compiled image "
                               "lists them back to back, in order",
                               img_.optionCategories[i], img_.optionFirstItems[i], end));
        end += img_.optionItemCounts[i];
    }
    if (end != img_.optionItemCount)
        Problem(Fmt("the option item table holds %u item(s) after the last category's, "
                    "which nothing reads",
                    img_.optionItemCount - end));
}

} // namespace dsl
} // namespace zel
