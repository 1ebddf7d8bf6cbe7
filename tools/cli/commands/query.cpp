/*
** query.cpp - `zeldb query`: one call of an exported function (or of
** AccessDataBase on a compiled description) and its answer, for people,
** as JSON (the key, the query's parameters, the answer, its bytes in hex
** and, for a byte string, its printer commands) or as the raw bytes, with
** the key's symbol and unit when the description names the key.  A call
** that is not answered carries the reason explain gives (`why`), taken
** from the same recording of the library's steps.
*/
#include <cstdio>

#include "tools/cli/commands/commands.h"
#include "tools/cli/shared/json.h"

namespace zel::cli {

int RunQuery(const Database& db, zel::Family family, uint16_t key, Query& query,
             const QueryOutput& out) {
    RequireKeyInFamily(family, key);
    const Answer a = Ask(db, family, key, query, out.buffer);
    const bool answered = a.rc == DBR_OK || (a.rc == DBR_MORE_DATA && out.buffer >= 0);
    const std::string what = std::string(FamilyName(family)) + " " + Hex(key);
    const std::string why = answered ? "" : WhyNoAnswer(db, family, key, query);
    const std::string failure = ResultName(a.rc) + (why.empty() ? "" : ": " + why);
    if (out.raw) {
        if (a.rc != DBR_OK)
            throw ToolError(what + ": " + ResultName(a.rc) + ", no value" +
                            (why.empty() ? "" : ": " + why));
        std::fwrite(a.bytes.data(), 1, a.bytes.size(), stdout);
        return EXIT_ANSWER;
    }
    const Names& names = db.GetNames();
    const zel::KeySymbol* sym = names.Key(key);
    if (out.json) {
        Json j = KeyJson(key, names);
        j["params"] = QueryParamsJson(query, names);
        j.update(AnswerJson(db, a));
        if (a.rc == DBR_OK) {
            j["hex"] = HexBytes(a.bytes.data(), a.bytes.size(), "");
            if (a.shape == SHAPE_BYTES) j["commands"] = CommandsJson(a.bytes);
        }
        j["why"] = why.empty() ? Json(nullptr) : Json(why);
        std::fputs(JsonText(j).c_str(), stdout);
    } else {
        std::string s = "result: " + ResultName(a.rc) + " (" + std::to_string(a.rc) + ")\n";
        s +=
            "size: " + (a.sizeWritten ? std::to_string(a.size) : std::string("not written")) + "\n";
        if (a.rc == DBR_OK) s += FormatValue(db, a);
        if (!why.empty()) s += "why: " + why + "\n";
        /* the answer in the description's terms: "paper_size: 21000, 29700 (1/100 mm)" */
        if (a.rc == DBR_OK && sym != nullptr) {
            std::string v = SummariseValue(db, a);
            if (a.shape == SHAPE_NUMBERS || a.shape == SHAPE_AREA)
                for (size_t i = v.find(' '); i != std::string::npos; i = v.find(' ', i + 2))
                    v.replace(i, 1, ", ");
            s += sym->name + ": " + v + (sym->unit.empty() ? "" : " (" + sym->unit + ")") + "\n";
        }
        std::fputs(s.c_str(), stdout);
    }
    if (!answered) {
        std::fprintf(stderr, "zeldb: %s: %s\n", what.c_str(), failure.c_str());
        return EXIT_RESULT;
    }
    return EXIT_ANSWER;
}

} // namespace zel::cli
