/*
** json.cpp - the JSON of keys, parameters, nodes and locations, one
** function each (json.h); render.cpp writes answers and values.  Every
** command builds its --json output from these, so a field means and looks
** the same wherever it appears.
*/
#include "tools/cli/shared/json.h"

namespace zel::cli {

using namespace zel;

Json KeyJson(uint16_t key, const Names& names) {
    Json j;
    j["key"] = Hex(key);
    // FamilyOfKey finds the family whose range holds the key, so the family is derived from the
    // key and never taken from elsewhere.
    j["family"] = FamilyName(FamilyOfKey(key));
    // Without a key symbol the object carries only key and family; an empty description or unit
    // text is left out.
    if (const KeySymbol* k = names.Key(key)) {
        j["name"] = k->name;
        if (!k->description.empty()) j["description"] = k->description;
        if (!k->unit.empty()) j["unit"] = k->unit;
    }
    return j;
}

Json ParamJson(bool isString, uint32_t index, const Names& names) {
    Json j;
    j["index"] = index;
    j["type"] = isString ? "string" : "int";
    if (const ParamSymbol* p = names.Param(isString, index)) j["name"] = p->name;
    return j;
}

Json IntParamJson(uint32_t index, int32_t value, const Names& names, bool other) {
    Json j = ParamJson(false, index, names);
    j["value"] = value;
    if (other) j["other"] = true;
    return j;
}

Json StringParamJson(uint32_t index, const std::string* value, const Names& names, bool other) {
    Json j = ParamJson(true, index, names);
    // A null pointer stands for a NULL entry and becomes JSON null.
    j["value"] = value != nullptr ? Json(*value) : Json(nullptr);
    if (other) j["other"] = true;
    return j;
}

Json QueryParamsJson(const Query& q, const Names& names) {
    Json list = Json::array();
    // Integers come first, then strings. Both count their index from 0, so "type" tells i0 from
    // s0.
    for (size_t i = 0; i < q.ints.size(); i++)
        list.push_back(IntParamJson(static_cast<uint32_t>(i), q.ints[i], names));
    for (size_t i = 0; i < q.strings.size(); i++)
        list.push_back(StringParamJson(static_cast<uint32_t>(i),
                                       q.isNull[i] ? nullptr : &q.strings[i], names));
    return list;
}

Json LeafJson(const DataBaseImage* img, Node leaf, const Names& names) {
    Json j = KeyJson(static_cast<uint16_t>(NodeTag(leaf)), names);
    const uint32_t kind = NodeKindOf(leaf), index = NodeIndex(leaf), count = NodeCount(leaf);
    // The end is summed in 64 bits so the pool checks cannot wrap: index 0xFFFFFFF0 with count
    // 0x20 ends at 0x100000010, beyond any 32-bit count, where a 32-bit sum would give 0x10.
    const uint64_t end = static_cast<uint64_t>(index) + count;
    if (kind == NODE_COMPUTED) {
        j["computed"] = count; /* a computed leaf's count names its kind */
        return j;
    }
    // Text, bytes and both 8-bit kinds read the byte pool, so this one bound serves them all.
    const bool inBytes = img->bytePool != nullptr && end <= img->byteCount;
    if (kind == NODE_TEXT || kind == NODE_BYTES) {
        if (!inBytes) {
            j["error"] = "outside the pool";
            return j;
        }
        const uint8_t* p = img->bytePool + index;
        j["shape"] = kind == NODE_TEXT ? "text" : "bytes";
        // Text drops its last stored byte, so count 3 gives two characters; a count of 0 gives an
        // empty string instead of wrapping.
        j["value"] =
            kind == NODE_TEXT
                ? Json(std::string(reinterpret_cast<const char*>(p), count > 0 ? count - 1 : 0))
                : Json(HexBytes(p, count, ""));
        return j;
    }
    // The 8-bit kinds read the byte pool, NODE_INT32 reads the 32-bit pool, and every other kind
    // reads the 16-bit pool.
    const bool inPool = kind == NODE_INT8 || kind == NODE_UINT8 ? inBytes
                        : kind == NODE_INT32 ? img->int32Pool != nullptr && end <= img->int32Count
                                             : img->int16Pool != nullptr && end <= img->int16Count;
    if (!inPool) {
        j["error"] = "outside the pool";
        return j;
    }
    Json numbers = Json::array();
    for (uint32_t k = index; k < index + count; k++) {
        switch (kind) {
        // The signed kinds reinterpret the stored bits, so byte 0xFF reads as -1 for NODE_INT8 and
        // as 255 for NODE_UINT8.
        case NODE_INT8: numbers.push_back(static_cast<int8_t>(img->bytePool[k])); break;
        case NODE_UINT8: numbers.push_back(img->bytePool[k]); break;
        case NODE_INT16: numbers.push_back(static_cast<int16_t>(img->int16Pool[k])); break;
        case NODE_UINT16: numbers.push_back(img->int16Pool[k]); break;
        default: numbers.push_back(img->int32Pool[k]); break;
        }
    }
    j["shape"] = "numbers";
    j["value"] = numbers;
    return j;
}

Json LocationJson(uint32_t node, const Names& names) {
    std::string file;
    int line = 0;
    // Returning nullptr makes the field JSON null, so "location" is present even when unknown.
    if (!names.Location(node, &file, &line)) return nullptr;
    return Json{{"file", file}, {"line", line}};
}

Json NodeJson(uint32_t node, const Names& names) {
    Json j;
    j["node"] = node;
    const std::string name = names.NodeName(node);
    // An unnamed node has no "name" field, while "location" is always written, null when unknown.
    if (!name.empty()) j["name"] = name;
    j["location"] = LocationJson(node, names);
    return j;
}

} // namespace zel::cli
