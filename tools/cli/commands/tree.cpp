/*
** tree.cpp - `zeldb tree`: a key's decision trees (or one named node's) as
** text in the description language's notation, as JSON, or as a Graphviz
** graph.
**
** For a key only the branches that can reach a leaf of the key they are
** evaluated for are shown, unless --all asks for everything; --depth cuts
** the rendering.  A node reached more than once is written once and
** referred to after (by its name, or nNUMBER).  Every rendering stops at
** MAX_RENDER_DEPTH, so a malformed image cannot make it recurse without end.
*/
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/image.h"
#include "tools/cli/commands/commands.h"
#include "tools/cli/shared/dot_label.h"
#include "tools/cli/shared/json.h"
#include "tools/cli/shared/tree_read.h"
#include "tools/common/echo.h"

namespace zel::cli {

using namespace zel;

namespace {

/* One tree to draw: a root node, and the key whose leaves it is read for
** (-1: every branch is shown). */
struct Drawing {
    uint32_t root;
    int32_t key;
    std::string title;
};

class TreeWriter {
public:
    TreeWriter(const Database& db, const TreeOptions& opt)
        : img_(db.img), names_(db.GetNames()), opt_(opt) {}

    /* The text rendering of one drawing. */
    std::string Text(const Drawing& d) {
        Prepare(d);
        out_.clear();
        WriteText(d.root, 0, "");
        return out_;
    }

    Json JsonTree(const Drawing& d) {
        Prepare(d);
        return WriteJson(d.root, 0, "");
    }

    /* Adds one drawing's nodes and edges to a Graphviz body; nodes already
    ** drawn (by an earlier drawing too) are not drawn again. */
    void Dot(const Drawing& d, std::string* body) {
        Prepare(d);
        DotNode(d.root, 0, body);
    }

private:
    void Prepare(const Drawing& d) {
        key_ = d.key;
        reach_.reset(d.key >= 0 ? new KeyReach(img_, static_cast<uint16_t>(d.key)) : nullptr);
        refs_.clear();
        written_.clear();
        Count(d.root);
    }

    bool Visible(uint32_t node) { return !reach_ || (*reach_)(node); }

    /* The visible children of a node with their labels.  A guard's value is
    ** the label of its own edge. */
    std::vector<std::pair<uint32_t, std::string>> Children(Node n) {
        std::vector<std::pair<uint32_t, std::string>> out;
        ForEachChild(img_, n, [&](uint32_t c, const std::string& label) {
            if (Visible(c)) out.push_back({c, label});
        });
        return out;
    }

    /* Counts how often each visible node is reached, to name the shared ones. */
    void Count(uint32_t root) {
        std::vector<std::pair<uint32_t, int>> todo{{root, 0}};
        while (!todo.empty()) {
            const auto [number, depth] = todo.back();
            todo.pop_back();
            if (++refs_[number] > 1 || depth > MAX_RENDER_DEPTH) continue;
            Node n;
            if (!NodeAt(img_, number, &n)) continue;
            for (const auto& c : Children(n)) todo.push_back({c.first, depth + 1});
        }
    }

    /* The name a node is written and referred to by: the author's, or
    ** nNUMBER for a shared node the author did not name, or "". */
    std::string RefName(uint32_t number) {
        const std::string name = names_.NodeName(number);
        if (!name.empty()) return name;
        return refs_[number] > 1 ? "n" + std::to_string(number) : "";
    }

    std::string Where(uint32_t number) const {
        const std::string w = names_.Where(number);
        return w.empty() ? "node " + std::to_string(number) : w;
    }

    std::string KeyText(uint32_t key) const {
        const KeySymbol* k = names_.Key(static_cast<uint16_t>(key));
        return k ? k->name : Hex(key);
    }

    std::string Param(uint32_t index, bool isString = false) const {
        return names_.ParamText(isString, index);
    }

    /* A node's head in the language: "guarded paper_code", "switch i4". */
    std::string Head(Node n) {
        const uint32_t kind = NodeKindOf(n);
        switch (kind) {
        case NODE_SEQUENCE: return "";
        case NODE_GUARDED_LIST: return "guarded " + Param(NodeTag(n));
        case NODE_GUARD: return "guard " + std::to_string(NodeTag(n));
        case NODE_CASE:
        case NODE_DEFAULT: return "# " + NodeKindName(kind) + " read as a sequence";
        case NODE_SWITCH: return "switch " + Param(NodeTag(n));
        case NODE_MASK_SWITCH: {
            Node mask;
            return "switch " + Param(NodeTag(n)) + " & " +
                   (MaskOf(img_, n, &mask) ? Hex(mask.info, 1) : std::string("<bad mask>"));
        }
        case NODE_STRING_SWITCH: return "switch " + Param(NodeTag(n), true);
        case NODE_PRINTER_DATA_SWITCH: return "switch printer " + std::to_string(NodeTag(n));
        case NODE_LOCALE_SWITCH: return "switch locale " + Hex(NodeTag(n));
        default: return "<" + NodeKindName(kind) + ", not evaluable>";
        }
    }

    std::string LeafText(Node n) {
        std::string value = LeafValueText(img_, n);
        return KeyText(NodeTag(n)) + ": " + value;
    }

    void Line(const std::string& text, uint32_t number) {
        std::string s = text;
        if (s.size() < 48) s.resize(48, ' ');
        out_ += s + "  # " + Where(number) + "\n";
    }

    void WriteText(uint32_t number, int depth, const std::string& label) {
        const std::string pad(2 * depth, ' ');
        const std::string lead = label.empty() ? "" : label + ": ";
        Node n;
        if (!NodeAt(img_, number, &n)) {
            out_ += pad + lead + "<node " + std::to_string(number) + " outside the table>\n";
            return;
        }
        const std::string ref = RefName(number);
        if (!ref.empty() && written_.count(number)) {
            Line(pad + lead + "@" + ref, number);
            return;
        }
        written_.insert(number);
        const std::string name = ref.empty() ? "" : ref + " = ";
        const uint32_t kind = NodeKindOf(n);
        if (IsLeafKind(kind)) {
            Line(pad + lead + name + LeafText(n), number);
            return;
        }
        const std::string head = Head(n);
        if (!IsContainer(kind) && !IsSwitch(kind) && kind != NODE_CASE && kind != NODE_DEFAULT) {
            Line(pad + lead + head, number);
            return;
        }
        const bool comment = head.rfind("#", 0) == 0;
        const std::string open = comment ? "{  " + head : (head.empty() ? "{" : head + " {");
        const auto children = Children(n);
        if (depth >= opt_.depth && opt_.depth >= 0 && !children.empty()) {
            Line(pad + lead + name + (head.empty() ? "{" : head + " {") + " ... }", number);
            return;
        }
        if (depth > MAX_RENDER_DEPTH) {
            Line(pad + lead + "... (deeper than " + std::to_string(MAX_RENDER_DEPTH) + " levels)",
                 number);
            return;
        }
        Line(pad + lead + name + open, number);
        for (const auto& c : children) WriteText(c.first, depth + 1, c.second);
        out_ += pad + "}\n";
    }

    Json WriteJson(uint32_t number, int depth, const std::string& label) {
        Json j = NodeJson(number, names_);
        if (!label.empty()) j["label"] = label;
        Node n;
        if (!NodeAt(img_, number, &n)) {
            j["error"] = "outside the node table";
            return j;
        }
        if (refs_[number] > 1 && written_.count(number)) {
            j["ref"] = true;
            return j;
        }
        written_.insert(number);
        const uint32_t kind = NodeKindOf(n);
        j["kind"] = NodeKindName(kind);
        if (IsLeafKind(kind)) {
            j["stores"] = LeafJson(img_, n, names_);
            return j;
        }
        j["text"] = Head(n);
        const auto children = Children(n);
        if ((opt_.depth >= 0 && depth >= opt_.depth && !children.empty()) ||
            depth > MAX_RENDER_DEPTH) {
            j["cut"] = true;
            return j;
        }
        Json list = Json::array();
        for (const auto& c : children) list.push_back(WriteJson(c.first, depth + 1, c.second));
        j["children"] = list;
        return j;
    }

    /* A guard drawn as the label of the edge into it: the guarded list's
    ** edges carry the guard's value, and a guard with one child is drawn
    ** as that child. */
    void DotNode(uint32_t number, int depth, std::string* body) {
        if (dotDrawn_.count(number)) return;
        dotDrawn_.insert(number);
        const std::string id = "n" + std::to_string(number);
        Node n;
        if (!NodeAt(img_, number, &n)) {
            *body += "  " + id + " [label=" +
                     DotQuote("node " + std::to_string(number) + "\noutside the table") +
                     ", color=red];\n";
            return;
        }
        const uint32_t kind = NodeKindOf(n);
        const std::string name = names_.NodeName(number), where = names_.Where(number);
        std::string label = name.empty() ? "" : name + "\n";
        if (IsLeafKind(kind)) {
            label += LeafText(n);
            if (!where.empty()) label += "\n" + where;
            *body += "  " + id + " [label=" + DotQuote(label) + ", shape=box, style=rounded];\n";
            return;
        }
        const auto children = Children(n);
        const bool sequence = kind == NODE_SEQUENCE || kind == NODE_GUARD || kind == NODE_CASE ||
                              kind == NODE_DEFAULT;
        if (sequence && name.empty()) {
            *body += "  " + id + " [label=\"\", shape=point];\n";
        } else {
            label += sequence ? std::string("sequence") : Head(n);
            if (!where.empty()) label += "\n" + where;
            *body += "  " + id + " [label=" + DotQuote(label) + "];\n";
        }
        if (depth >= MAX_RENDER_DEPTH || (opt_.depth >= 0 && depth >= opt_.depth)) {
            if (!children.empty()) {
                *body += "  " + id + "_cut [label=\"...\", shape=plaintext];\n";
                *body += "  " + id + " -> " + id + "_cut;\n";
            }
            return;
        }
        for (const auto& [child, caseLabel] : children) {
            uint32_t target = child;
            std::string edge = caseLabel.rfind("case ", 0) == 0 ? caseLabel.substr(5) : caseLabel;
            Node c;
            if (kind == NODE_GUARDED_LIST && NodeAt(img_, child, &c) &&
                NodeKindOf(c) == NODE_GUARD) {
                edge = std::to_string(NodeTag(c));
                const auto inner = Children(c);
                if (inner.size() == 1 && names_.NodeName(child).empty()) {
                    target = inner[0].first;
                    dotDrawn_.insert(child);
                }
            }
            *body += "  " + id + " -> n" + std::to_string(target);
            if (!edge.empty()) *body += " [label=" + DotQuote(edge) + "]";
            *body += ";\n";
            DotNode(target, depth + 1, body);
        }
    }

    const DataBaseImage* img_;
    const Names& names_;
    TreeOptions opt_;
    int32_t key_ = -1;
    std::unique_ptr<KeyReach> reach_;
    std::map<uint32_t, int> refs_;
    std::set<uint32_t> written_;
    std::set<uint32_t> dotDrawn_;
    std::string out_;
};

/* The note on what a key's route reads besides its trees, or "". */
std::string RouteNote(const Database& db, uint16_t key, Route route) {
    const Names& names = db.GetNames();
    const std::string subject = names.KeyText(key);
    if (route == ROUTE_PARAMETER_SET)
        return "# key " + subject + ": the parameter-set record, from the selector table (" +
               std::to_string(db.img->parameterSetSelectorCount) + " rows); no tree\n";
    if (route != ROUTE_OPTION_LIST) return "";
    const OptionListRow* row = OptionListRowOf(key);
    std::string note = "# key " + subject + ": option list";
    if (HasCategory(*row)) note += ", category " + std::to_string(row->category);
    if (ItemsFromCategory(*row)) note += ", items from the OptionListTable";
    if (HasVariedParam(*row))
        note += ", per-item keys under " + names.ParamText(false, row->variedParam) + " = item";
    return note + "\n";
}

/* One drawing per tree the key's answer depends on. */
std::vector<Drawing> KeyDrawings(const Database& db, uint16_t key, const TreeOptions& opt,
                                 std::string* note) {
    const int family = FamilyOfKey(key);
    const Route route = RouteOf(family, key);
    *note = RouteNote(db, key, route);
    const std::vector<TreeRoot> roots = TreesOfKey(db.img, family, key);
    if (roots.empty() && route != ROUTE_PARAMETER_SET && route != ROUTE_OPTION_LIST)
        throw ToolError("key " + Hex(key) + " has no tree in " + EchoText(db.name, 0));
    std::vector<Drawing> drawings;
    const KeySymbol* k = db.GetNames().Key(key);
    for (const TreeRoot& r : roots) {
        std::string title = "# " + r.role;
        if (k != nullptr && r.evaluatedFor == key) title += " (" + k->name + ")";
        title += ": " + db.GetNames().Node(r.node);
        if (r.evaluatedFor != key) title += ", evaluated for key " + Hex(r.evaluatedFor);
        if (!opt.all) title += "; only the branches to its leaves of " + Hex(r.evaluatedFor);
        drawings.push_back({r.node, opt.all ? -1 : r.evaluatedFor, title + "\n"});
    }
    return drawings;
}

/* The Graphviz text of the drawings, every label set in font. */
std::string TreeDot(const std::string& subject, const std::vector<Drawing>& drawings, TreeWriter& w,
                    const std::string& font) {
    std::string body;
    for (const Drawing& d : drawings) w.Dot(d, &body);
    const std::string label = DotQuote(subject);
    const std::string f = "fontname=" + DotQuote(font);
    return "digraph " + label + " {\n  label=" + label + ";\n  labelloc=t;\n  " + f +
           ";\n  rankdir=LR;\n  node [" + f + ", fontsize=10];\n  edge [" + f + ", fontsize=9];\n" +
           body + "}\n";
}

/* The subject, the route's note, and each drawing: its title, the key it
** is read for (its fields, when there is one) and its nodes. */
void PrintTreeJson(const std::string& subject, const std::string& note,
                   const std::vector<Drawing>& drawings, TreeWriter& w, const Names& names) {
    Json j;
    j["subject"] = subject;
    j["note"] = note.empty() ? Json(nullptr) : Json(note.substr(2, note.size() - 3));
    Json trees = Json::array();
    for (const Drawing& d : drawings) {
        Json t;
        t["title"] = d.title.substr(2, d.title.size() - 3);
        if (d.key >= 0) t.update(KeyJson(static_cast<uint16_t>(d.key), names));
        t["tree"] = w.JsonTree(d);
        trees.push_back(t);
    }
    j["trees"] = trees;
    std::fputs(JsonText(j).c_str(), stdout);
}

} // namespace

KeyTreeViews DrawKeyTree(const Database& db, uint16_t key, const TreeOptions& opt,
                         const std::string& font) {
    KeyTreeViews v;
    const std::vector<Drawing> drawings = KeyDrawings(db, key, opt, &v.note);
    if (drawings.empty()) return v;
    TreeWriter w(db, opt);
    v.dot = TreeDot(db.GetNames().KeyText(key), drawings, w, font);
    for (const Drawing& d : drawings) v.text += d.title + w.Text(d);
    return v;
}

int RunTree(const Database& db, const std::string& what, const TreeOptions& opt) {
    const Names& names = db.GetNames();
    std::vector<Drawing> drawings;
    std::string note; /* what the key's route reads besides its trees */
    std::string subject;
    const bool numeric = !what.empty() && (std::isdigit(static_cast<unsigned char>(what[0])) != 0);
    const int64_t named = numeric ? -1 : names.NodeNamed(what);
    if (!numeric && named >= 0 && names.KeyNamed(what) == nullptr) {
        subject = names.Node(static_cast<uint32_t>(named));
        drawings.push_back({static_cast<uint32_t>(named), -1, "# " + subject + "\n"});
    } else {
        uint16_t key;
        try {
            key = KeyArg(what, db);
        } catch (const ToolError&) {
            if (numeric) throw;
            std::vector<std::string> words = names.KeyNames();
            for (const std::string& n : names.NodeNames()) words.push_back(n);
            throw ToolError("'" + EchoText(what) + "' names neither a key nor a node of " +
                            EchoText(db.name, 0) + Suggest(what, words));
        }
        subject = names.KeyText(key);
        drawings = KeyDrawings(db, key, opt, &note);
    }

    TreeWriter w(db, opt);
    if (opt.format == "dot") {
        std::fputs(TreeDot(subject, drawings, w, "Helvetica").c_str(), stdout);
    } else if (opt.format == "json") {
        PrintTreeJson(subject, note, drawings, w, names);
    } else {
        std::string out = note;
        for (const Drawing& d : drawings) out += d.title + w.Text(d);
        std::fputs(out.c_str(), stdout);
    }
    return EXIT_ANSWER;
}

} // namespace zel::cli
