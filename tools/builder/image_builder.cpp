/*
** image_builder.cpp - see image_builder.h.  Every helper appends; nothing
** already placed ever moves, so node numbers handed out stay valid.
*/
#include "tools/builder/image_builder.h"

namespace zel {

template <class T>
static const T* DataOrNull(const std::vector<T>& v) {
    return v.empty() ? nullptr : v.data();
}
static const char* DataOrNull(const std::string& s) { return s.empty() ? nullptr : s.data(); }

// Returns the bytePool offset from before the append. With 10 bytes already pooled, appending 3
// returns 10 and leaves 13. An empty vector appends nothing and still returns the current size.
uint32_t ImageBuilder::AddBytes(const std::vector<uint8_t>& bytes) {
    const uint32_t at = static_cast<uint32_t>(bytePool.size());
    bytePool.insert(bytePool.end(), bytes.begin(), bytes.end());
    return at;
}

// Stores the text followed by a NUL. "ab" takes three bytes and returns the offset of the 'a'.
uint32_t ImageBuilder::AddText(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return AddBytes(bytes);
}

// Keeps only the low 16 bits of each value: -1 becomes 0xFFFF and 70000 becomes 4464. Int16 and
// UInt16 share this pool, so signedness is carried only by the node kind.
uint32_t ImageBuilder::AddInt16s(const std::vector<int32_t>& values) {
    const uint32_t at = static_cast<uint32_t>(int16Pool.size());
    for (int32_t v : values) int16Pool.push_back(static_cast<uint16_t>(v));
    return at;
}

uint32_t ImageBuilder::AddInt32s(const std::vector<int32_t>& values) {
    const uint32_t at = static_cast<uint32_t>(int32Pool.size());
    int32Pool.insert(int32Pool.end(), values.begin(), values.end());
    return at;
}

// Labels are packed into the StringPool without terminators, so a label's length must be recorded
// elsewhere. StringCase records it in the label node's count.
uint32_t ImageBuilder::AddLabelText(const std::string& label) {
    const uint32_t at = static_cast<uint32_t>(stringPool.size());
    stringPool += label;
    return at;
}

// Appends count zeroed nodes and returns the first number, for Set() to fill in later.
uint32_t ImageBuilder::Reserve(uint32_t count) {
    const uint32_t at = static_cast<uint32_t>(nodes.size());
    nodes.resize(nodes.size() + count, Node{0, 0});
    return at;
}

// The block lands as consecutive nodes starting at the returned number. An empty block returns the
// current node count and adds nothing.
uint32_t ImageBuilder::Place(const std::vector<Node>& block) {
    const uint32_t at = static_cast<uint32_t>(nodes.size());
    nodes.insert(nodes.end(), block.begin(), block.end());
    return at;
}

Node ImageBuilder::Bytes(uint16_t key, const std::vector<uint8_t>& bytes) {
    return MakeNode(NODE_BYTES, AddBytes(bytes), key, static_cast<uint32_t>(bytes.size()));
}

// The count includes the NUL that AddText appends, so "ab" gives a count of 3.
Node ImageBuilder::Text(uint16_t key, const std::string& text) {
    return MakeNode(NODE_TEXT, AddText(text), key, static_cast<uint32_t>(text.size() + 1));
}

// Keeps only each value's low byte in the bytePool, for both Int8 and UInt8: 300 becomes 44 and -1
// becomes 255. The count is the number of values.
Node ImageBuilder::Small(uint32_t kind, uint16_t key, const std::vector<int32_t>& values) {
    std::vector<uint8_t> bytes;
    for (int32_t v : values) bytes.push_back(static_cast<uint8_t>(v));
    return MakeNode(kind, AddBytes(bytes), key, static_cast<uint32_t>(values.size()));
}

Node ImageBuilder::Int8(uint16_t key, const std::vector<int32_t>& values) {
    return Small(NODE_INT8, key, values);
}
Node ImageBuilder::UInt8(uint16_t key, const std::vector<int32_t>& values) {
    return Small(NODE_UINT8, key, values);
}
Node ImageBuilder::Int16(uint16_t key, const std::vector<int32_t>& values) {
    return MakeNode(NODE_INT16, AddInt16s(values), key, static_cast<uint32_t>(values.size()));
}
Node ImageBuilder::UInt16(uint16_t key, const std::vector<int32_t>& values) {
    return MakeNode(NODE_UINT16, AddInt16s(values), key, static_cast<uint32_t>(values.size()));
}
Node ImageBuilder::Int32(uint16_t key, const std::vector<int32_t>& values) {
    return MakeNode(NODE_INT32, AddInt32s(values), key, static_cast<uint32_t>(values.size()));
}
// Uses no pool, so the position is 0 and the computed kind goes where other leaves put their
// count.
Node ImageBuilder::Computed(uint16_t key, uint16_t computedKind) {
    return MakeNode(NODE_COMPUTED, 0, key, computedKind);
}

// Children are placed now as one block. With no children the first-member number is 0, not the
// current node count.
Node ImageBuilder::Container(uint32_t kind, uint16_t tag, const std::vector<Node>& children) {
    const uint32_t first = children.empty() ? 0 : Place(children);
    return MakeNode(kind, first, tag, static_cast<uint32_t>(children.size()));
}

Node ImageBuilder::Sequence(const std::vector<Node>& children) {
    return Container(NODE_SEQUENCE, 0, children);
}
Node ImageBuilder::Guard(uint16_t value, const std::vector<Node>& children) {
    return Container(NODE_GUARD, value, children);
}
Node ImageBuilder::GuardedList(uint16_t param, const std::vector<Node>& children) {
    return Container(NODE_GUARDED_LIST, param, children);
}

// The target is placed alone, and the case holds its node number together with the wide value.
Node ImageBuilder::Case(uint32_t value, Node target) {
    return MakeNodeWide(NODE_CASE, Place({target}), value);
}
Node ImageBuilder::Default(Node target) { return MakeNodeWide(NODE_DEFAULT, Place({target}), 0); }
// Low and high go to the Int32Pool back to back. If the pool holds 4 values, the pair sits at 4
// and 5 and the case carries 4.
Node ImageBuilder::RangeCase(int32_t low, int32_t high, Node target) {
    const uint32_t pair = AddInt32s({low, high});
    return MakeNodeWide(NODE_RANGE_CASE, Place({target}), pair);
}
// The label node is a NODE_BYTES whose offset points into the StringPool, not the bytePool, and
// whose count is the label length. It is placed before the target, and the case records both node
// numbers.
Node ImageBuilder::StringCase(const std::string& label, Node target) {
    const uint32_t offset = AddLabelText(label);
    const uint32_t labelNode =
        Place({MakeNode(NODE_BYTES, offset, 0, static_cast<uint32_t>(label.size()))});
    return MakeNodeWide(NODE_STRING_CASE, Place({target}), labelNode);
}

Node ImageBuilder::Switch(uint16_t param, const std::vector<Node>& cases) {
    return Container(NODE_SWITCH, param, cases);
}
Node ImageBuilder::StringSwitch(uint16_t stringParam, const std::vector<Node>& cases) {
    return Container(NODE_STRING_SWITCH, stringParam, cases);
}
// The cases are placed first, then a mask node that holds the first case's number and the mask.
// The switch points at the mask node and keeps the case count.
Node ImageBuilder::MaskSwitch(uint16_t param, uint32_t mask, const std::vector<Node>& cases) {
    const uint32_t first = cases.empty() ? 0 : Place(cases);
    const uint32_t maskNode = Place({MakeNodeWide(NODE_MASK, first, mask)});
    return MakeNode(NODE_MASK_SWITCH, maskNode, param, static_cast<uint32_t>(cases.size()));
}
Node ImageBuilder::PrinterDataSwitch(uint16_t valueName, const std::vector<Node>& cases) {
    return Container(NODE_PRINTER_DATA_SWITCH, valueName, cases);
}
Node ImageBuilder::LocaleSwitch(uint16_t selector, const std::vector<Node>& cases) {
    return Container(NODE_LOCALE_SWITCH, selector, cases);
}

// Places the root alone and names it in the directory. A repeated key is simply appended again.
uint32_t ImageBuilder::Key(uint16_t key, Node root) {
    const uint32_t number = Place({root});
    KeyToNode(key, number);
    return number;
}

// The two directory tables grow together and stay the same length. The node number is not checked
// against the node table.
void ImageBuilder::KeyToNode(uint16_t key, uint32_t number) {
    directoryKeys.push_back(key);
    directoryNodes.push_back(number);
}

// Appends one row to three parallel tables and the part numbers to compositeParts. The count is
// narrowed to 16 bits, and the first part is compositeParts' size before the append.
void ImageBuilder::AddComposite(uint16_t key, const std::vector<uint32_t>& partNodes) {
    compositeKeys.push_back(key);
    compositePartCounts.push_back(static_cast<uint16_t>(partNodes.size()));
    compositeFirstParts.push_back(static_cast<uint32_t>(compositeParts.size()));
    compositeParts.insert(compositeParts.end(), partNodes.begin(), partNodes.end());
}

void ImageBuilder::AddOptionCategory(uint16_t category,
                                     const std::vector<std::pair<uint16_t, uint32_t>>& items) {
    optionCategories.push_back(category);
    optionItemCounts.push_back(static_cast<uint16_t>(items.size()));
    optionFirstItems.push_back(static_cast<uint32_t>(optionItemIds.size()));
    for (const auto& item : items) {
        optionItemIds.push_back(item.first);
        optionItemValues.push_back(item.second);
    }
}

// Writes the nine fields as 18 bytes, low byte first, in the order p4, p9, p5, p8, p6, a, b, c, d.
// For example, 0x1234 gives 0x34 0x12, and -2 gives 0xFE 0xFF.
void ImageBuilder::AddParameterSetSelector(int16_t p4, int16_t p9, int16_t p5, int16_t p8,
                                           int16_t p6, uint16_t a, uint16_t b, uint16_t c,
                                           uint16_t d) {
    for (uint16_t field :
         {static_cast<uint16_t>(p4), static_cast<uint16_t>(p9), static_cast<uint16_t>(p5),
          static_cast<uint16_t>(p8), static_cast<uint16_t>(p6), a, b, c, d}) {
        parameterSetSelectors.push_back(static_cast<uint8_t>(field));
        parameterSetSelectors.push_back(static_cast<uint8_t>(field >> 8));
    }
}

// For each table in image_tables.def the image gets the table's pointer, or null if the table is
// empty. A table that owns its count gets its size divided by its record size: 36 bytes with a
// record size of 18 gives 2.
DataBaseImage ImageBuilder::Image() const {
    DataBaseImage img{};
#define IMAGE_TABLE(field, type, count, role, recordSize, perLine, hex) \
    img.field = DataOrNull(field);                                      \
    if (role == OWN_COUNT) img.count = static_cast<uint32_t>(field.size() / (recordSize));
#include "engine/image_tables.def"
    // The attached indexes point into the builder's own ImageIndexes, which must outlive the
    // image.
    if (indexed) AttachIndexes(indexes, &img);
    return img;
}

// indexed is cleared first so that the image handed to ComputeIndexes carries no stale indexes
// from an earlier call.
void ImageBuilder::BuildIndexes() {
    indexed = false;
    indexes = ComputeIndexes(Image());
    indexed = true;
}

} // namespace zel
