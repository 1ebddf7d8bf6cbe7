/*
** same_tables.h - whether two built images hold the same tables, element
** for element; the first table that differs is named.
*/
#ifndef ZELDB_FUZZ_SAME_TABLES_H
#define ZELDB_FUZZ_SAME_TABLES_H

#include <cstdio>
#include <string>

#include "tools/builder/image_builder.h"

namespace zel {
namespace fuzz {

inline std::string NodeDifference(const ImageBuilder& a, const ImageBuilder& b) {
    char line[160];
    for (size_t i = 0; i < a.nodes.size() && i < b.nodes.size(); i++) {
        if (a.nodes[i].ref != b.nodes[i].ref || a.nodes[i].info != b.nodes[i].info) {
            std::snprintf(line, sizeof line, "node %zu: %08X %08X, then %08X %08X", i,
                          a.nodes[i].ref, a.nodes[i].info, b.nodes[i].ref, b.nodes[i].info);
            return line;
        }
    }
    std::snprintf(line, sizeof line, "%zu nodes, then %zu", a.nodes.size(), b.nodes.size());
    return line;
}

/* The first table that differs ("nodes", "directory", ...), or null. */
inline const char* FirstDifferentTable(const ImageBuilder& a, const ImageBuilder& b) {
    if (a.nodes.size() != b.nodes.size()) return "nodes";
    for (size_t i = 0; i < a.nodes.size(); i++)
        if (a.nodes[i].ref != b.nodes[i].ref || a.nodes[i].info != b.nodes[i].info) return "nodes";
    if (a.directoryKeys != b.directoryKeys || a.directoryNodes != b.directoryNodes) return "directory";
    if (a.compositeKeys != b.compositeKeys || a.compositePartCounts != b.compositePartCounts ||
        a.compositeFirstParts != b.compositeFirstParts || a.compositeParts != b.compositeParts)
        return "composites";
    if (a.optionCategories != b.optionCategories || a.optionItemCounts != b.optionItemCounts ||
        a.optionFirstItems != b.optionFirstItems || a.optionItemIds != b.optionItemIds ||
        a.optionItemValues != b.optionItemValues)
        return "option lists";
    if (a.int32Pool != b.int32Pool || a.int16Pool != b.int16Pool || a.bytePool != b.bytePool ||
        a.stringPool != b.stringPool)
        return "pools";
    if (a.parameterSetSelectors != b.parameterSetSelectors ||
        a.parameterSetPartA != b.parameterSetPartA || a.parameterSetPartB != b.parameterSetPartB ||
        a.parameterSetPartC != b.parameterSetPartC || a.parameterSetPartD != b.parameterSetPartD)
        return "parameter sets";
    return nullptr;
}

} // namespace fuzz
} // namespace zel

#endif
