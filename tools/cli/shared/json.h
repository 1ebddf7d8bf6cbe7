/*
** json.h - the pieces every --json output is made of, written by one
** function each, so that the same thing has the same name and the same
** shape in every command (docs/cli.md, "JSON", describes the schema):
**
**   key       "key": "0x1003", "family": "drv", and when the description
**             names the key "name", "description", "unit"
**   answer    "result": "DBR_OK", "code": 0, "size": 8 (null: not
**             written), and on DBR_OK "shape" and "value"
**   value     by shape: numbers [21000, 29700]; text "1.32"; bytes and
**             anything unknown as hex "1B4000"; area {left, width, top,
**             length}; option list [{item, info1, info2, info3, default}];
**             parameter set {A|B|C|D: {offset, size, record, hex}}
**   param     {"index": 4, "type": "int", "name": "mode", "value": 1};
**             type "string" has a text value (null: a NULL entry); a value
**             that stands for "any value no case names" adds "other": true
**   node      {"node": 9, "name": "paper", "location": {file, line}}
**   stores    what a leaf holds: its key's fields with "shape" and "value"
**   location  {"file": "shipped.zdl", "line": 133}, or null
**
** Integers are JSON numbers, texts are strings, and a field that can be
** unknown is null rather than absent.
*/
#ifndef ZELDB_TOOLS_CLI_JSON_H
#define ZELDB_TOOLS_CLI_JSON_H

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/cli/shared/cli.h"

namespace zel::cli {

using Json = nlohmann::ordered_json;

/* The key's fields, to start an object with. */
Json KeyJson(uint16_t key, const Names& names);
/* The answer's fields (result, code, size, shape, value); and the value
** alone, by the answer's shape. */
Json AnswerJson(const Database& db, const Answer& a);
Json ValueJson(const Database& db, const Answer& a);
/* The printer commands of a byte string: [{offset, command, hex, data}]. */
Json CommandsJson(const std::vector<uint8_t>& bytes);
/* A parameter without a value (a parameter a tree tests), and with one. */
Json ParamJson(bool isString, uint32_t index, const Names& names);
Json IntParamJson(uint32_t index, int32_t value, const Names& names, bool other = false);
Json StringParamJson(uint32_t index, const std::string* value, const Names& names,
                     bool other = false);
/* Every entry of a query record, integers first. */
Json QueryParamsJson(const Query& q, const Names& names);
/* A leaf as the image stores it: its key's fields, and "shape" and "value"
** as its answer has them (numbers, text, bytes); a computed leaf has
** "computed": its kind instead, a leaf outside its pool "error". */
Json LeafJson(const zel::DataBaseImage* img, Node leaf, const Names& names);
/* Where the description wrote a node (null when unknown), and the node. */
Json LocationJson(uint32_t node, const Names& names);
Json NodeJson(uint32_t node, const Names& names);
/* The text of one JSON document, as every command prints it: indented by
** two, a text that is not UTF-8 (a string parameter's bytes) with its bad
** bytes replaced. */
inline std::string JsonText(const Json& j) {
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_JSON_H */
