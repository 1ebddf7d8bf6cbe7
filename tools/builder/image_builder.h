/*
** image_builder.h - writes database images in memory.
**
** Tests use it to write small fixture images readably, and the description
** compiler uses it to lay out the shipped image.  The builder owns every
** table; Image() returns a DataBaseImage whose references point into the
** builder, valid until the builder changes or dies.
**
** Nodes can be laid out in two ways:
**   - functionally: the helpers return Node values; a container places its
**     children as one block of consecutive nodes when it is made, so a tree
**     is written inside out, leaves first, exactly as it reads;
**   - by number: Reserve() a block and Set() each node, for layouts whose
**     numbers are fixed from outside (node 0, composite parts).
** Nothing here checks the image's invariants: that is the checker's job,
** and fixtures need to break them on purpose.
*/
#ifndef ZELDB_TOOLS_IMAGE_BUILDER_H
#define ZELDB_TOOLS_IMAGE_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/image.h"
#include "tools/builder/image_index.h"

namespace zel {

/* The builder's container for a table of elements of type T. */
template <class T>
struct BuilderTableOf {
    typedef std::vector<T> type;
};
template <>
struct BuilderTableOf<char> {
    typedef std::string type;
};
template <class T>
using BuilderTable = typename BuilderTableOf<T>::type;

class ImageBuilder {
public:
    /* ---- pools: each returns the position of the first element appended ---- */
    uint32_t AddBytes(const std::vector<uint8_t>& bytes);
    uint32_t AddText(const std::string& text); /* with its NUL */
    uint32_t AddInt16s(const std::vector<int32_t>& values);
    uint32_t AddInt32s(const std::vector<int32_t>& values);
    uint32_t AddLabelText(const std::string& label); /* StringPool, no terminator */

    /* ---- nodes by number ---- */
    uint32_t Reserve(uint32_t count);               /* a block of zero nodes */
    uint32_t Place(const std::vector<Node>& block); /* appended as one block */
    void Set(uint32_t number, Node node) { nodes[number] = node; }
    uint32_t NodeCountNow() const { return static_cast<uint32_t>(nodes.size()); }

    /* ---- leaves (not placed: the container that holds them places them) ---- */
    Node Bytes(uint16_t key, const std::vector<uint8_t>& bytes);
    Node Text(uint16_t key, const std::string& text);
    Node Int8(uint16_t key, const std::vector<int32_t>& values);
    Node UInt8(uint16_t key, const std::vector<int32_t>& values);
    Node Int16(uint16_t key, const std::vector<int32_t>& values);
    Node UInt16(uint16_t key, const std::vector<int32_t>& values);
    Node Int32(uint16_t key, const std::vector<int32_t>& values);
    Node Computed(uint16_t key, uint16_t computedKind);

    /* ---- containers: children are placed now, as one block ---- */
    Node Sequence(const std::vector<Node>& children);
    Node Guard(uint16_t value, const std::vector<Node>& children);
    Node GuardedList(uint16_t param, const std::vector<Node>& children);

    /* ---- cases: the target is placed now ---- */
    Node Case(uint32_t value, Node target);
    Node Default(Node target);
    Node RangeCase(int32_t low, int32_t high, Node target); /* the pair goes to the Int32Pool */
    Node StringCase(const std::string& label, Node target); /* adds a label node */

    /* ---- switches: cases are placed now, as one block ---- */
    Node Switch(uint16_t param, const std::vector<Node>& cases);
    Node StringSwitch(uint16_t stringParam, const std::vector<Node>& cases);
    Node MaskSwitch(uint16_t param, uint32_t mask, const std::vector<Node>& cases);
    Node PrinterDataSwitch(uint16_t valueName, const std::vector<Node>& cases);
    Node LocaleSwitch(uint16_t selector, const std::vector<Node>& cases);

    /* ---- directory ---- */
    uint32_t Key(uint16_t key, Node root);         /* places root, returns its number */
    void KeyToNode(uint16_t key, uint32_t number); /* names an already placed node */

    /* ---- extra tables ---- */
    void AddComposite(uint16_t key, const std::vector<uint32_t>& partNodes);
    void AddOptionCategory(uint16_t category,
                           const std::vector<std::pair<uint16_t, uint32_t>>& items);
    void AddParameterSetSelector(int16_t p4, int16_t p9, int16_t p5, int16_t p8, int16_t p6,
                                 uint16_t a, uint16_t b, uint16_t c, uint16_t d);

    /* The image over the tables as they are now: with the search indexes of
    ** the last BuildIndexes() call, or none before the first.  Tables changed
    ** after BuildIndexes() need another call. */
    DataBaseImage Image() const;
    void BuildIndexes();
    void DropIndexes() { indexed = false; }

    /* The tables of image_tables.def, public so that the compiler and the
    ** fixtures can shape them freely (including into malformed images).  A
    ** byte-record table holds its records back to back; the StringPool is
    ** a std::string. */
#define IMAGE_TABLE(field, type, count, role, recordSize, perLine, hex) BuilderTable<type> field;
#include "engine/image_tables.def"

private:
    ImageIndexes indexes;
    bool indexed = false;
    Node Container(uint32_t kind, uint16_t tag, const std::vector<Node>& children);
    Node Small(uint32_t kind, uint16_t key, const std::vector<int32_t>& values);
};

} // namespace zel

#endif
