/*
** keys.cpp - `zeldb keys`: every key the database answers, with its
** family, its symbol, its root (by the author's name and line) and what
** the root is; and the Drv special keys that the extra tables answer
** without a directory entry.
**
** Which keys are special and where their tables are is the library's to
** say: the routing (DrvRouteOf, the option-list rows) and the lookups of
** the extra tables that drv/drv.h declares (FindOptionCategory,
** FindCompositeRow, ParameterSetParts) answer it, so the list follows the library when it changes.
*/
#include <algorithm>
#include <cstdio>

#include "api/query.h"
#include "drv/drv.h"
#include "tools/cli/commands/commands.h"
#include "tools/cli/shared/json.h"
#include "tools/cli/shared/tree_read.h"

namespace zel::cli {

using namespace zel;

std::map<uint16_t, KeyEntry> KeyEntries(const DataBaseImage* img, const Names& names) {
    std::map<uint16_t, KeyEntry> entries;
    if (img->directoryKeys != nullptr && img->directoryNodes != nullptr) {
        for (uint32_t i = 0; i < img->directoryCount; i++) {
            const uint16_t key = img->directoryKeys[i];
            if (entries.count(key)) continue; /* lookup takes the first entry */
            KeyEntry e;
            e.key = key;
            e.family = FamilyOfKey(key);
            e.root = img->directoryNodes[i];
            switch (RouteOf(e.family, key)) {
            case ROUTE_OPTION_LIST: e.route = "option list"; break;
            case ROUTE_COMPOSITE: e.route = "composite"; break;
            case ROUTE_PARAMETER_SET: e.route = "parameter set"; break;
            case ROUTE_ORDINARY: break;
            }
            Node n;
            e.what = NodeAt(img, img->directoryNodes[i], &n) ? DescribeNode(img, n, names)
                                                             : std::string("<outside the table>");
            entries[key] = e;
        }
    }
    /* Drv special keys answered from the extra tables alone: every Drv key
    ** the library routes to a handler, found in the tables as that handler
    ** finds it. */
    const FamilyRange& drv = kFamilyRanges[FAMILY_DRV];
    for (uint32_t key = drv.first; key <= drv.last; key++) {
        const DrvRoute route = DrvRouteOf(static_cast<uint16_t>(key));
        if (entries.count(static_cast<uint16_t>(key)) || route == DRV_ROUTE_ORDINARY) continue;
        KeyEntry e;
        e.key = static_cast<uint16_t>(key);
        e.family = FAMILY_DRV;
        const OptionListRow* row = FindOptionListRow(e.key);
        uint32_t entry = 0;
        ParameterSetPart parts[PARAMETER_SET_PARTS];
        if (row != nullptr && ItemsFromCategory(*row)) {
            if (FindOptionCategory(img, row->listCategory, &entry)) {
                e.what = "option list of category " + std::to_string(row->listCategory) + ", " +
                         Plural(img->optionItemCounts[entry], "item");
                e.route = "option list";
            }
        } else if (route == DRV_ROUTE_COMPOSITE) {
            if (FindCompositeRow(img, e.key, &entry))
                e.what = "composite of " + Plural(img->compositePartCounts[entry], "part");
            e.route = "composite";
        } else if (route == DRV_ROUTE_PARAMETER_SET && img->parameterSetSelectors != nullptr &&
                   ParameterSetParts(img, parts) && img->parameterSetSelectorCount > 0) {
            e.what = "parameter set, " + Plural(img->parameterSetSelectorCount, "selector row");
            e.route = "parameter set";
        }
        if (!e.what.empty()) entries[e.key] = e;
    }
    return entries;
}

std::vector<uint16_t> AnswerableKeys(const DataBaseImage* img) {
    std::vector<uint16_t> keys;
    const Names none;
    for (const auto& entry : KeyEntries(img, none)) keys.push_back(entry.first);
    return keys;
}

int RunKeys(const Database& db, bool json) {
    const Names& names = db.GetNames();
    const auto entries = KeyEntries(db.img, names);
    if (json) {
        Json list = Json::array();
        for (const auto& [key, e] : entries) {
            Json j = KeyJson(key, names);
            j["root"] =
                e.root >= 0 ? NodeJson(static_cast<uint32_t>(e.root), names) : Json(nullptr);
            j["what"] = e.what;
            j["route"] = e.route.empty() ? "lookup" : e.route;
            list.push_back(j);
        }
        std::fputs(JsonText(list).c_str(), stdout);
        return EXIT_ANSWER;
    }
    /* The symbol column is as wide as the longest symbol, and absent when
    ** the description names no key. */
    size_t width = 0;
    for (const auto& entry : entries)
        if (const KeySymbol* k = names.Key(entry.first)) width = std::max(width, k->name.size());
    std::string out;
    char head[32];
    for (const auto& [key, e] : entries) {
        std::snprintf(head, sizeof head, "%s  %-8s ", Hex(key).c_str(), FamilyName(e.family));
        std::string line = head;
        if (width > 0) {
            const KeySymbol* k = names.Key(key);
            std::string sym = k ? k->name : "-";
            sym.resize(width, ' ');
            line += sym + "  ";
        }
        if (e.root >= 0) {
            line += "root " + names.Node(static_cast<uint32_t>(e.root)) + ": " + e.what;
            if (!e.route.empty())
                line += std::string("  (answered as ") +
                        (e.route == "option list" ? "an "
                         : e.route == "composite" ? "a "
                                                  : "the ") +
                        e.route + ")";
        } else {
            line += "(no entry) " + e.what;
        }
        out += line + "\n";
    }
    std::fputs(out.c_str(), stdout);
    return EXIT_ANSWER;
}

} // namespace zel::cli
