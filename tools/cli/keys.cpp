/*
** keys.cpp - `zeldb keys`: every key the database answers, with its
** family, its symbol, its root (by the author's name and line) and what
** the root is; and the Drv special keys that the extra tables answer
** without a directory entry.
*/
#include <algorithm>
#include <cstdio>

#include "engine/evaluate_walk.h"
#include "tools/cli/commands.h"
#include "tools/cli/json.h"
#include "tools/cli/tree_read.h"

namespace zeldb_cli {

using namespace zel;

// Builds one entry per key, held in a std::map so every caller walks the keys in ascending number.
// Directory entries go in first, so a Drv special key that also has a directory entry is listed
// once, by its directory root. Then come the special keys that only the extra tables answer.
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
            // ROUTE_ORDINARY leaves route empty; RunKeys prints an empty route as "lookup" in JSON
            // and prints no route note in text.
            switch (RouteOf(e.family, key)) {
            case ROUTE_OPTION_LIST: e.route = "option list"; break;
            case ROUTE_COMPOSITE: e.route = "composite"; break;
            case ROUTE_PARAMETER_SET: e.route = "parameter set"; break;
            case ROUTE_ORDINARY: break;
            }
            Node n;
            // A directory node that NodeAt cannot read still gets an entry, described by a
            // placeholder instead of its node.
            e.what = NodeAt(img, img->directoryNodes[i], &n) ? DescribeNode(img, n, names)
                                                             : std::string("<outside the table>");
            entries[key] = e;
        }
    }
    /* Drv special keys answered from the extra tables alone. */
    for (uint16_t key = 0x100C; key <= 0x101E; key++) {
        // A key already listed from the directory, or one whose route is ordinary, has no extra
        // table to answer it.
        if (entries.count(key) || RouteOf(FAMILY_DRV, key) == ROUTE_ORDINARY) continue;
        // Entries made here never set root, and the printers test root >= 0 to tell them apart
        // from directory entries.
        KeyEntry e;
        e.key = key;
        e.family = FAMILY_DRV;
        const OptionListRow* row = OptionListRowOf(key);
        // Searches the image's option categories for the row's category. If none matches, what
        // stays empty and the key is dropped below.
        if (row != nullptr && ItemsFromCategory(*row) && img->optionCategories != nullptr) {
            for (uint32_t c = 0; c < img->optionListCount; c++)
                if (img->optionCategories[c] == row->listCategory) {
                    e.what = "option list of category " + std::to_string(row->listCategory) +
                             ", " + Plural(img->optionItemCounts[c], "item");
                    e.route = "option list";
                    break;
                }
        } else if (RouteOf(FAMILY_DRV, key) == ROUTE_COMPOSITE) {
            // A negative row means the image holds no composite for the key, so what stays empty
            // and the key is dropped, although route was set.
            const int64_t r = CompositeRow(img, key);
            if (r >= 0) e.what = "composite of " + Plural(img->compositePartCounts[r], "part");
            e.route = "composite";
        } else if (RouteOf(FAMILY_DRV, key) == ROUTE_PARAMETER_SET &&
                   img->parameterSetSelectors != nullptr && img->parameterSetSelectorCount > 0) {
            e.what = "parameter set, " + Plural(img->parameterSetSelectorCount, "selector row");
            e.route = "parameter set";
        }
        // A special key is listed only when one of the branches above found what answers it.
        if (!e.what.empty()) entries[key] = e;
    }
    return entries;
}

std::vector<uint16_t> AnswerableKeys(const DataBaseImage* img) {
    std::vector<uint16_t> keys;
    // Only the key numbers are wanted, so no names are needed. The result is ascending because it
    // comes from the map.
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
            // Special keys have no root node and get a JSON null.
            j["root"] = e.root >= 0 ? NodeJson(static_cast<uint32_t>(e.root), names) : Json(nullptr);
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
    // Width is 0 when no listed key has a symbol, and then the symbol column is left out.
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
            // No name is longer than width, so resize only pads with spaces.
            sym.resize(width, ' ');
            line += sym + "  ";
        }
        if (e.root >= 0) {
            line += "root " + names.Node(static_cast<uint32_t>(e.root)) + ": " + e.what;
            if (!e.route.empty())
                line += std::string("  (answered as ") +
                        (e.route == "option list" ? "an " : e.route == "composite" ? "a " : "the ") +
                        e.route + ")";
        } else {
            line += "(no entry) " + e.what;
        }
        out += line + "\n";
    }
    std::fputs(out.c_str(), stdout);
    return EXIT_ANSWER;
}

} // namespace zeldb_cli
