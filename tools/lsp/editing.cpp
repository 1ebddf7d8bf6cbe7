/*
** editing.cpp - completion, formatting and quick fixes (see features.h).
*/
#include <set>

#include "tools/lsp/features.h"

namespace zel::lsp {

namespace {

// The protocol's numbers for completion item kinds.
enum { ITEM_FUNCTION = 3, ITEM_VARIABLE = 6, ITEM_KEYWORD = 14, ITEM_CONSTANT = 21 };

// Appends one completion item unless its label was already offered, so the first caller to use a
// label decides its kind and detail.
void Item(Json* out, const std::string& label, int kind, const std::string& detail,
          std::set<std::string>* seen) {
    if (!seen->insert(label).second) return;
    Json item = {{"label", label}, {"kind", kind}};
    if (!detail.empty()) item["detail"] = detail;
    out->push_back(item);
}

} // namespace

// Named nodes are added first, so a node named like a keyword keeps its node entry. After '@', or
// inside a reference word, only node names are offered. The bound check on p.byte keeps the look
// at the previous character inside the text.
Json Completion(const Place& p) {
    Json items = Json::array();
    std::set<std::string> seen;
    /* after '@': the named nodes alone */
    const bool afterAt = p.byte > 0 && p.byte <= p.text->size() &&
                         ((*p.text)[p.byte - 1] == '@' || (p.word && p.word->type == WORD_REF));
    if (p.analysis) {
        const CompiledImage& img = p.analysis->image;
        for (const auto& n : img.names)
            Item(&items, n.first, ITEM_FUNCTION, "node " + std::to_string(n.second), &seen);
        if (!afterAt) {
            for (const KeySymbol& k : img.keySymbols) {
                Item(&items, k.name, ITEM_CONSTANT, "key " + KeyHex(k.key) + " " + k.description,
                     &seen);
                // Each key is offered twice: once by name and once by its hex form, whose detail
                // is the name.
                Item(&items, KeyHex(k.key), ITEM_CONSTANT, k.name, &seen);
            }
            // The detail starts with 's' for a string parameter and 'i' otherwise, then the index;
            // for example "s3 colour" for string parameter 3.
            for (const ParamSymbol& s : img.paramSymbols)
                Item(&items, s.name, ITEM_VARIABLE,
                     (s.isString ? "s" : "i") + std::to_string(s.index) + " " + s.description,
                     &seen);
        }
    }
    if (!afterAt) {
        for (const std::string& k : Keywords()) Item(&items, k, ITEM_KEYWORD, "", &seen);
        for (const std::string& k : LeafKinds()) Item(&items, k, ITEM_KEYWORD, "leaf kind", &seen);
    }
    return {{"isIncomplete", false}, {"items", items}};
}

Json Formatting(const std::string& path, const std::string& text, Encoding e) {
    std::string formatted;
    std::vector<Diagnostic> diags;
    // Returns null when the text cannot be formatted, an empty edit list when formatting changes
    // nothing, and otherwise one edit that replaces the whole text.
    if (!FormatDescription(text, path, &formatted, &diags)) return nullptr;
    if (formatted == text) return Json::array();
    return Json::array({{{"range", RangeOf(text, 0, text.size(), e)}, {"newText", formatted}}});
}

Json CodeActions(const std::string& uri, const Json& diagnostics) {
    Json actions = Json::array();
    if (!diagnostics.is_array()) return actions;
    for (const Json& d : diagnostics) {
        const std::string message = GetString(d, "message");
        const std::string marker = "did you mean '";
        // rfind takes the last suggestion in the message; a suggestion with no closing quote, or
        // an empty one, gives no action.
        const size_t at = message.rfind(marker);
        const Json* range = GetMember(d, "range");
        if (at == std::string::npos || !range) continue;
        const size_t from = at + marker.size(), to = message.find('\'', from);
        if (to == std::string::npos || to == from) continue;
        /* the diagnostic's range covers the word as written, '@' and all */
        const std::string word = message.substr(from, to - from);
        // The fix replaces the diagnostic's own range with the suggested word.
        Json edit = {{"range", *range}, {"newText", word}};
        actions.push_back({{"title", "Change to '" + word + "'"},
                           {"kind", "quickfix"},
                           {"diagnostics", Json::array({d})},
                           {"isPreferred", true},
                           {"edit", {{"changes", {{uri, Json::array({edit})}}}}}});
    }
    return actions;
}

} // namespace zel::lsp
