// Diagnostics for machines: check and compile with --diagnostics-format
// json and sarif give on stderr the diagnostics the text gives, with the
// notes of each (an included file's include chain among them) as its own.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run_tool.h"

namespace {

using Json = nlohmann::json;

const std::string kChain = std::string(ZELDB_FIXTURES) + "/include_chain";

zel::Outcome Zeldbc(const std::string& args) {
    return zel::RunTool(ZELDBC_EXE, args, "cd " + kChain + " &&");
}

// The error in parts/sizes.zdl, then a note at each include back to main.zdl.
TEST(DiagnosticsFormat, TextJsonAndSarifSayTheSame) {
    const zel::Outcome text = Zeldbc("check main.zdl");
    EXPECT_EQ(1, text.status);
    EXPECT_EQ("parts/sizes.zdl:1:7: error: unknown key name 'paper_sise'; did you mean "
              "'paper_size'?\n"
              "    1 | const paper_sise 21000, 29700\n"
              "      |       ^\n"
              "parts/paper.zdl:2:9: note: in file 'parts/sizes.zdl' included from here\n"
              "    2 | include \"sizes.zdl\"\n"
              "      |         ^\n"
              "main.zdl:3:9: note: in file 'parts/paper.zdl' included from here\n"
              "    3 | include \"parts/paper.zdl\"\n"
              "      |         ^\n",
              text.err);

    const zel::Outcome json = Zeldbc("check --diagnostics-format=json main.zdl");
    EXPECT_EQ(1, json.status);
    EXPECT_EQ("", json.out);
    const Json j = Json::parse(json.err);
    ASSERT_EQ(1u, j["diagnostics"].size());
    const Json& d = j["diagnostics"][0];
    EXPECT_EQ(Json::parse(R"({"file": "parts/sizes.zdl", "line": 1, "column": 7,
        "severity": "error", "kind": null,
        "message": "unknown key name 'paper_sise'; did you mean 'paper_size'?",
        "notes": [
          {"file": "parts/paper.zdl", "line": 2, "column": 9,
           "message": "in file 'parts/sizes.zdl' included from here"},
          {"file": "main.zdl", "line": 3, "column": 9,
           "message": "in file 'parts/paper.zdl' included from here"}]})"),
              d);
    EXPECT_EQ(1, j["errors"]);
    EXPECT_EQ(0, j["warnings"]);

    const zel::Outcome sarif = Zeldbc("compile --diagnostics-format=sarif main.zdl");
    EXPECT_EQ(1, sarif.status);
    EXPECT_EQ("", sarif.out);
    const Json s = Json::parse(sarif.err);
    EXPECT_EQ("2.1.0", s["version"]);
    const Json& run = s["runs"][0];
    EXPECT_EQ("zeldbc", run["tool"]["driver"]["name"]);
    EXPECT_EQ("unicodeCodePoints", run["columnKind"]);
    ASSERT_EQ(1u, run["results"].size());
    const Json& r = run["results"][0];
    EXPECT_EQ("error", r["ruleId"]);
    EXPECT_EQ("error", r["level"]);
    EXPECT_EQ(d["message"], r["message"]["text"]);
    const Json& where = r["locations"][0]["physicalLocation"];
    EXPECT_EQ("parts/sizes.zdl", where["artifactLocation"]["uri"]);
    EXPECT_EQ(Json::parse(R"({"startLine": 1, "startColumn": 7})"), where["region"]);
    ASSERT_EQ(2u, r["relatedLocations"].size());
    EXPECT_EQ("main.zdl", r["relatedLocations"][1]["physicalLocation"]["artifactLocation"]["uri"]);
    // every rule a result names is one the driver lists
    bool listed = false;
    for (const Json& rule : run["tool"]["driver"]["rules"]) listed |= rule["id"] == r["ruleId"];
    EXPECT_TRUE(listed);
}

// A warning keeps its kind; -Werror makes it fail the run and SARIF level
// "error"; a sound description gives an empty list; an unknown format is a
// usage error.
TEST(DiagnosticsFormat, WarningsCleanRunsAndBadWords) {
    const std::string warned =
        std::string(ZELDB_SOURCE_DIR) + "/tests/fixtures/dsl/diagnostics/unread_leaf.zdl";
    const Json j = Json::parse(Zeldbc("check --diagnostics-format=json " + warned).err);
    ASSERT_FALSE(j["diagnostics"].empty());
    EXPECT_EQ("warning", j["diagnostics"][0]["severity"]);
    EXPECT_EQ("unread-leaf", j["diagnostics"][0]["kind"]);
    const zel::Outcome werror = Zeldbc("check -Werror --diagnostics-format=sarif " + warned);
    EXPECT_EQ(1, werror.status);
    const Json doc = Json::parse(werror.err);
    const Json& result = doc["runs"][0]["results"][0];
    EXPECT_EQ("unread-leaf", result["ruleId"]);
    EXPECT_EQ("error", result["level"]);

    const std::string sound = std::string(ZELDB_SOURCE_DIR) + "/content/shipped.zdl";
    const zel::Outcome clean = Zeldbc("check --diagnostics-format=sarif " + sound);
    EXPECT_EQ(0, clean.status);
    EXPECT_TRUE(Json::parse(clean.err)["runs"][0]["results"].empty());

    const zel::Outcome bad = Zeldbc("check --diagnostics-format=xml main.zdl");
    EXPECT_EQ(2, bad.status);
    EXPECT_NE(std::string::npos, bad.err.find("'xml' is not a format")) << bad.err;
}

} // namespace
