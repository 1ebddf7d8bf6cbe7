/*
** json.cpp - the JSON of keys, parameters, nodes and locations, one
** function each (json.h); render.cpp writes answers and values.  Every
** command builds its --json output from these, so a field means and looks
** the same wherever it appears.
*/
#include "tools/cli/json.h"

namespace zeldb_cli {

using namespace zel;

// The family comes from the key's range, so a key outside all of them is "internal". name,
// description and unit appear only when Names has a symbol for the key, and an empty description
// or unit is left out.
Json KeyJson(uint16_t key, const Names& names) {
    Json j;
    j["key"] = Hex(key);
    j["family"] = FamilyName(FamilyOfKey(key));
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
    j["kind"] = isString ? "string" : "int";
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
    // A null pointer becomes JSON null, which keeps a null string parameter apart from an empty
    // one.
    j["value"] = value != nullptr ? Json(*value) : Json(nullptr);
    if (other) j["other"] = true;
    return j;
}

// Integer parameters come first and string parameters after them, each indexed from 0 by position.
// isNull is read at the same index as strings.
Json QueryParamsJson(const Query& q, const Names& names) {
    Json list = Json::array();
    for (size_t i = 0; i < q.ints.size(); i++)
        list.push_back(IntParamJson(static_cast<uint32_t>(i), q.ints[i], names));
    for (size_t i = 0; i < q.strings.size(); i++)
        list.push_back(
            StringParamJson(static_cast<uint32_t>(i), q.isNull[i] ? nullptr : &q.strings[i], names));
    return list;
}

Json LocationJson(uint32_t node, const Names& names) {
    std::string file;
    int line = 0;
    // With no recorded location the result is JSON null, so NodeJson's "location" field is always
    // present.
    if (!names.Location(node, &file, &line)) return nullptr;
    return Json{{"file", file}, {"line", line}};
}

Json NodeJson(uint32_t node, const Names& names) {
    Json j;
    j["node"] = node;
    const std::string name = names.NodeName(node);
    // An empty node name is left out rather than written as "".
    if (!name.empty()) j["name"] = name;
    j["location"] = LocationJson(node, names);
    return j;
}

} // namespace zeldb_cli
