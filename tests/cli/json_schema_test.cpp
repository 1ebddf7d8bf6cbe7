// Every --json output against the one schema of docs/cli.md ("JSON"): a
// small checker that knows each field name's form and walks every object of
// every command's output on the fixture databases.  Wherever a field of a
// known name appears, at any depth, it must have that form.
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Fixture directory given by the build; the cases below append file names such as /shapes.zdl and
// /table.zdl to it.
const std::string kFix = ZELDB_FIXTURES;

// Runs the tool through the shell with standard error discarded and returns everything it wrote to
// standard output. The exit status from pclose is dropped, so a diff that exits 1 is still
// checked. If popen fails, the result is an empty string, which json::accept rejects, so that case
// fails rather than passing quietly.
std::string Stdout(const std::string& args) {
    const std::string cmd = std::string(ZELDB_EXE) + " " + args + " 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Collects every problem as a "path: message" string instead of asserting. One document can then
// report all of its faults, each with a path such as $.params[0].value.
class SchemaChecker {
public:
    std::vector<std::string> problems;

    // Arrays recurse element by element with an [i] suffix. Objects check each field by name and
    // then recurse into its value, so a rule applies at any depth. For {"params":[{"index":4}]}
    // the paths visited are $.params, then $.params[0], then $.params[0].index.
    void Check(const json& j, const std::string& path = "$") {
        if (j.is_array()) {
            for (size_t i = 0; i < j.size(); i++) Check(j[i], path + "[" + std::to_string(i) + "]");
            return;
        }
        // A scalar has no fields of its own. Its form is judged by CheckField when the enclosing
        // object is walked.
        if (!j.is_object()) return;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string at = path + "." + it.key();
            // The field is checked against its parent object so that rules can read siblings such
            // as code and size. Recursion then walks the same value again, so the elements of a
            // params array are visited both by CheckParam and by Check.
            CheckField(j, it.key(), it.value(), at);
            Check(it.value(), at);
        }
    }

private:
    // Records the fault and carries on. Callers that write return Fail(...) use it only to stop
    // their own branch.
    void Fail(const std::string& at, const std::string& what) {
        problems.push_back(at + ": " + what);
    }

    // Hex must be pairs of uppercase digits with no separators, so "1b 40" fails on both the lower
    // case and the space.
    static bool IsHex(const json& v) {
        return v.is_string() &&
               std::regex_match(v.get<std::string>(), std::regex("([0-9A-F]{2})*"));
    }
    // An empty array counts as an integer array.
    static bool IsIntArray(const json& v) {
        if (!v.is_array()) return false;
        for (const json& e : v)
            if (!e.is_number_integer()) return false;
        return true;
    }
    // The object must have exactly as many fields as names given. An extra field fails even when
    // every named field is an integer.
    static bool HasIntFields(const json& v, std::initializer_list<const char*> names) {
        if (!v.is_object() || v.size() != names.size()) return false;
        for (const char* n : names)
            if (!v.contains(n) || !v[n].is_number_integer()) return false;
        return true;
    }

    // Maps a shape name to the form its value must take. An unrecognised name leaves ok false, but
    // CheckField only calls this after the name has passed kShapes.
    void CheckValueOfShape(const std::string& shape, const json& v, const std::string& at) {
        bool ok = false;
        if (shape == "numbers")
            ok = IsIntArray(v);
        else if (shape == "text")
            ok = v.is_string();
        else if (shape == "bytes" || shape == "unknown")
            ok = IsHex(v);
        else if (shape == "printable area")
            ok = HasIntFields(v, {"left", "width", "top", "length"});
        else if (shape == "option list") {
            // Every record of an option list needs exactly the five integer fields. An empty list
            // passes.
            ok = v.is_array();
            for (const json& r : v)
                ok = ok && HasIntFields(r, {"item", "info1", "info2", "info3", "default"});
        } else if (shape == "parameter set") {
            // A parameter set has exactly the four parts A to D. Each part needs integer offset
            // and size, a record that is an integer or null, and hex. The contains test comes
            // first, so an absent part fails before its fields are read.
            ok = v.is_object() && v.size() == 4;
            for (const char* part : {"A", "B", "C", "D"})
                ok = ok && v.contains(part) && v[part]["offset"].is_number_integer() &&
                     v[part]["size"].is_number_integer() &&
                     (v[part]["record"].is_number_integer() || v[part]["record"].is_null()) &&
                     IsHex(v[part]["hex"]);
        }
        // The message carries the dumped value, so a failure shows what was actually printed.
        if (!ok) Fail(at, "not a value of shape " + shape + ": " + v.dump());
    }

    // A parameter must have an unsigned index and a type of "int" or "string". Otherwise one
    // failure is recorded and the remaining parameter rules are skipped.
    void CheckParam(const json& p, bool withValue, const std::string& at) {
        if (!p.is_object() || !p.contains("index") || !p["index"].is_number_unsigned() ||
            !p.contains("type") || (p["type"] != "int" && p["type"] != "string"))
            return Fail(at, "not a parameter {index, type, ...}: " + p.dump());
        for (auto it = p.begin(); it != p.end(); ++it)
            if (!std::set<std::string>{"index", "type", "name", "value", "other"}.count(it.key()))
                Fail(at, "a parameter has no field " + it.key());
        // withValue is true for "params" and false for "alsoTested". So a parameter under params
        // must carry a value, and one under alsoTested must not.
        if (withValue != p.contains("value")) Fail(at, withValue ? "no value" : "a value");
        if (p.contains("other") && p["other"] != true) Fail(at, "other is not true");
    }

    // Dispatches on the field's name alone. Names not listed here pass unchecked, but their values
    // are still walked by Check.
    void CheckField(const json& obj, const std::string& name, const json& v,
                    const std::string& at) {
        // Each result name with the code that must appear beside it. For example, "DBR_NO_PARAM"
        // requires "code": -3 in the same object.
        static const std::map<std::string, int> kResults = {
            {"DBR_OK", 0},        {"DBR_NOT_FOUND", 1},  {"DBR_MORE_DATA", 2},
            {"DBR_NO_KEY", 3},    {"DBR_FAILED", -1},    {"DBR_NO_STRING_PARAM", -2},
            {"DBR_NO_PARAM", -3}, {"DBR_NO_PRINTER", -4}};
        static const std::set<std::string> kFamilies = {"root", "drv", "lm",      "mnt",
                                                        "pa",   "sm",  "internal"};
        static const std::set<std::string> kShapes = {
            "numbers",     "text",          "bytes",  "printable area",
            "option list", "parameter set", "unknown"};
        // A key is a string of "0x" and exactly four uppercase hex digits. The integer 4099 fails
        // even though it names the same key.
        if (name == "key") {
            if (!v.is_string() ||
                !std::regex_match(v.get<std::string>(), std::regex("0x[0-9A-F]{4}")))
                Fail(at, "a key is \"0x\" and four hex digits: " + v.dump());
        } else if (name == "family") {
            if (!v.is_string() || !kFamilies.count(v.get<std::string>()))
                Fail(at, "no family: " + v.dump());
        } else if (name == "name" || name == "description" || name == "unit") {
            if (!v.is_string()) Fail(at, "not a text");
        } else if (name == "result") {
            // A non-string result looks up end(). That records one failure and returns, so code,
            // size and value are not judged against a missing result.
            const auto r = v.is_string() ? kResults.find(v.get<std::string>()) : kResults.end();
            if (r == kResults.end()) return Fail(at, "no result name: " + v.dump());
            if (!obj.contains("code") || obj["code"] != r->second) Fail(at, "code does not match");
            if (!obj.contains("size") ||
                !(obj["size"].is_null() || obj["size"].is_number_unsigned()))
                Fail(at, "an answer has a size, a number or null");
            // A value appears exactly when the result's code is 0. A DBR_OK answer without a value
            // fails, and so does a DBR_NOT_FOUND answer that carries one.
            if ((r->second == 0) != obj.contains("value")) Fail(at, "a value exactly on DBR_OK");
        } else if (name == "shape") {
            // Only a known shape name leads on to checking the sibling value against that shape.
            // Whether the value may be present at all is the result rule's concern.
            if (!v.is_string() || !kShapes.count(v.get<std::string>()))
                Fail(at, "no shape: " + v.dump());
            else if (obj.contains("value"))
                CheckValueOfShape(v, obj["value"], at);
        } else if (name == "value") {
            // Inside a parameter (an object with a type), an "int" type requires an integer, and
            // any other type allows a string or null. Anywhere else a value needs a shape beside
            // it. So {"index": 4, "type": "int", "value": "0"} fails here.
            if (obj.contains("type")) {
                const bool ok =
                    obj["type"] == "int" ? v.is_number_integer() : v.is_string() || v.is_null();
                if (!ok)
                    Fail(at, "a parameter's value is a number or a text by its type: " + v.dump());
            } else if (!obj.contains("shape")) {
                Fail(at, "a value has a shape or is a parameter's");
            }
        } else if (name == "params" || name == "alsoTested") {
            // A list that is not an array fails once and is not walked as parameters. Each element
            // gets its index appended to the path.
            if (!v.is_array()) return Fail(at, "not a list of parameters");
            for (size_t i = 0; i < v.size(); i++)
                CheckParam(v[i], name == "params", at + "[" + std::to_string(i) + "]");
        } else if (name == "location") {
            // A location is null or exactly {file, line} with a positive line. The text
            // "shipped.zdl:133" fails.
            if (!v.is_null() && !(v.is_object() && v.size() == 2 && v["file"].is_string() &&
                                  v["line"].is_number_unsigned() && v["line"] > 0))
                Fail(at, "a location is {file, line} or null: " + v.dump());
        } else if (name == "node") {
            if (!v.is_number_unsigned()) Fail(at, "a node is its number");
        } else if (name == "root" || name == "leaf") {
            // Only node and location are required here. A name field is allowed but not demanded.
            if (!v.is_null() && !(v.is_object() && v.contains("node") && v.contains("location")))
                Fail(at, "a node {node, name, location} or null: " + v.dump());
        } else if (name == "hex") {
            if (!IsHex(v)) Fail(at, "not hex: " + v.dump());
        } else if (name == "why") {
            if (!v.is_null() && !v.is_string()) Fail(at, "why is a text or null: " + v.dump());
            // An answer that succeeded must have a null why. Any other result may explain itself
            // with text.
            if (obj.contains("result") && obj["result"] == "DBR_OK" && !v.is_null())
                Fail(at, "an answer has no why");
        } else if (name == "at") {
            // Any field named "at", at any depth, is a fault. Places must be given as location
            // objects instead.
            Fail(at, "a place is a location {file, line}");
        }
    }
};

// Uses a fresh checker per document, so problems never carry over from one case to the next.
std::vector<std::string> Problems(const json& j) {
    SchemaChecker c;
    c.Check(j);
    return c.problems;
}

// The checker itself: each of these breaks the schema in one place.
TEST(CliJsonSchema, TheCheckerFindsEachKindOfFault) {
    // Each document breaks one rule. The test only asks that each yields at least one problem, not
    // which one.
    const char* const bad[] = {
        R"({"key": 4099})",
        R"({"key": "0x1003", "family": "Drv"})",
        R"({"result": "DBR_OK", "code": 0, "size": 8, "shape": "numbers", "value": "21000 29700"})",
        R"({"result": "DBR_OK", "code": 1, "size": 8, "shape": "text", "value": "x"})",
        R"({"result": "DBR_NO_PARAM", "code": -3, "size": null, "shape": "text", "value": "x"})",
        R"({"params": [{"index": 4, "type": "int", "value": "0"}]})",
        R"({"params": [{"index": 9, "type": "int", "value": "other"}]})",
        R"({"params": {"i4": 0}})",
        R"({"root": {"node": 9, "at": "shipped.zdl:133"}})",
        R"({"location": "shipped.zdl:133"})",
        R"({"hex": "1b 40"})",
        R"({"result": "DBR_OK", "code": 0, "size": 1, "shape": "text", "value": "x", "why": "x"})",
        R"({"why": 3})",
    };
    for (const char* text : bad) EXPECT_FALSE(Problems(json::parse(text)).empty()) << text;
    // One document exercising most rules in their allowed forms must yield no problems. This
    // includes a string parameter whose value is null and which is marked other.
    EXPECT_TRUE(
        Problems(json::parse(
                     R"({"key": "0x1003", "family": "drv", "params": [{"index": 28, "type": "int",
                        "value": 9}, {"index": 1, "type": "string", "value": null, "other": true}],
                        "result": "DBR_OK", "code": 0, "size": 8, "shape": "numbers",
                        "value": [21000, 29700], "location": {"file": "a.zdl", "line": 3}})"))
            .empty());
}

// Each command's --json output: valid JSON, every field in its form, and
// the fields that command promises.
TEST(CliJsonSchema, EveryCommandsOutputFollowsTheSchema) {
    // Both prefixes end in a space. In the last diff case, substr(8) drops "--image " so the
    // shapes fixture path becomes diff's first file.
    const std::string shapes = "--image " + kFix + "/shapes.zdl ";
    const std::string table = "--image " + kFix + "/table.zdl ";
    const struct {
        std::string args;
        std::vector<const char*> fields; // at the top level (of each element of a list)
    } cases[] = {
        {shapes + "query drv 0x1003 -i 28=9",
         {"key", "family", "params", "result", "value", "hex", "why"}},
        {table + "query 0x1008", {"result", "why"}},
        {shapes + "query root 2", {"key", "value"}},
        {shapes + "query drv 0x1020", {"key", "value", "commands"}},
        {shapes + "query drv 0x1005 -i 4=1 -s 1=BK --null-string 2", {"params", "result"}},
        {shapes + "query drv 0x1005 -i 4=1", {"result", "size"}},
        {shapes + "query drv 0x1014 -i 4=1", {"value"}},
        {shapes + "query drv 0x101E -i 4=1 -i 9=0 -i 5=1 -i 8=1 -i 6=1", {"value"}},
        {"query drv 0x1004 -i 28=256 -i 29=10000 -i 30=20000", {"value"}},
        {shapes + "query drv 0x1003 -i 28=9 --buffer 4", {"result", "size"}},
        {table + "query drv 0x1008 -i 4=2", {"name", "unit", "value"}},
        {table + "table 0x1008 --all", {"key", "rows", "combinations", "hidden", "alsoTested"}},
        {shapes + "table 0x1005 --vary 4,s1", {"key", "rows"}},
        {shapes + "table 0x101E --vary 6 -i 4=1 -i 5=1 -i 8=1 -i 9=0", {"rows"}},
        {shapes + "keys", {"key", "family", "root", "what", "route"}},
        {table + "keys", {"key", "root"}},
        {shapes + "stats", {"nodes", "keysByFamily"}},
        {shapes + "explain drv 0x1003 -i 28=9",
         {"key", "params", "path", "result", "value", "why"}},
        {shapes + "explain drv 0x1003 -i 28=7", {"result", "why"}},
        {shapes + "explain drv 0x1019 -i 4=2", {"value"}},
        {shapes + "tree 0x1005", {"subject", "trees"}},
        {table + "tree print --all", {"trees"}},
        {"tree 0x1004", {"trees"}},
        {"diff " + kFix + "/diff_a.zdl " + kFix + "/diff_b.zdl",
         {"a", "b", "differ", "keys", "removed", "added", "notCompared"}},
        {"diff " + shapes.substr(8) + kFix + "/table.zdl", {"keys"}},
    };
    for (const auto& c : cases) {
        // Every case gets --json appended, and standard error is discarded by Stdout.
        const std::string out = Stdout(c.args + " --json");
        // ASSERT stops the whole test at the first output that is not JSON, because parsing it
        // would throw.
        ASSERT_TRUE(json::accept(out)) << c.args << "\n" << out;
        const json j = json::parse(out);
        // Each schema problem becomes its own non-fatal failure, prefixed with the command that
        // produced it.
        for (const std::string& p : Problems(j)) ADD_FAILURE() << c.args << ": " << p;
        // A top-level array has its fields checked on every element. A single object is wrapped in
        // an array so one loop serves both.
        for (const json& e : j.is_array() ? j : json::array({j}))
            for (const char* f : c.fields) EXPECT_TRUE(e.contains(f)) << c.args << ": no " << f;
    }
}

} // namespace
