// What the checker accepts, the language can say: every rule of the
// compiler's form rejects a small image that breaks it, with a line that
// names the node, key or table and the rule, while the structure (what the
// engine needs) still holds; and every description the compiler takes, the
// fixtures, the fuzz seeds, the shipped one and texts that copy nodes laid
// out further on, decompiles to a text that compiles to the same tables.
#include <dirent.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image.h"
#include "tests/support/read_file.h"
#include "tools/builder/image_builder.h"
#include "tools/dsl/check.h"
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

std::string All(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

std::string Diagnostics(const std::vector<Diagnostic>& diags) {
    std::string s;
    for (const Diagnostic& d : diags) s += FormatDiagnostic(d) + "\n";
    return s;
}

// The number of the nth node of a kind.
uint32_t Nth(const ImageBuilder& b, uint32_t kind, int nth = 0) {
    for (uint32_t n = 0; n < b.nodes.size(); ++n)
        if (NodeKindOf(b.nodes[n]) == kind && nth-- == 0) return n;
    ADD_FAILURE() << "no node of kind " << kind;
    return 0;
}

const char* const kBase =
    "root gl for 0x1001 = guarded i28 { guard 9 { 0x1001: 1000, 2000 }\n"
    "                                   guard 11 { 0x1001: 3000, 4000 } }\n"
    "root ss for 0x2001 = switch s1 { case \"BK\": 0x2001: 2  default: 0x2001: 3 }\n"
    "root for 0x2002 = switch s1 { case \"BK\", \"CL\": 0x2002: 4  default: @seq }\n"
    "root for 0x2013 = switch i2 & 0xF000 { case 5..9: 0x2013: 1  default: 0x2013: 0 }\n"
    "root seq for 0x0002 = { 0x0002: text \"1.32\"  part = 0x5008: <1B 40>  0x0003: computed 1 }\n"
    "root for 0x0004 = { @gl }\n"
    "composite 0x101B = @part\n"
    "composite 0x101C = top, @part\n"
    "options 4 { 1: 15002, 2: 15003 }\n"
    "options 5 { 1: 7 }\n";

// One change per rule to a compiled image; each draws exactly its line.
TEST(DslForm, EachRuleRejectsTheImageThatBreaksIt) {
    CompiledImage base;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(CompileDescription(kBase, "base.zdl", &base, &diags)) << Diagnostics(diags);
    ASSERT_EQ("", All(CheckImage(base.Image())));

    typedef ImageBuilder& B;
    struct Case {
        const char* rule;
        std::function<void(B)> breakIt;
        std::string expected; /* a part of the one problem line */
    } cases[] = {
        {"a NUL inside a text",
         [](B b) { b.bytePool[NodeIndex(b.nodes[Nth(b, NODE_TEXT)]) + 1] = 0; },
         ": byte 0x00 at 1 of its text is not printable ASCII (0x20-0x7E), which a description "
         "cannot write"},
        {"a byte above 0x7E in a label", [](B b) { b.stringPool[3] = '\xAC'; },
         ": byte 0xAC at 1 of its label is not printable ASCII"},
        {"a default's info word", [](B b) { b.nodes[Nth(b, NODE_DEFAULT)].info = 7; },
         ": a default with info word 0x00000007; it is unused and must be 0"},
        {"a sequence's tag", [](B b) { b.nodes[0].info |= 0x50000; },
         "node 0: a sequence with tag 0x0005; its tag is unused and must be 0"},
        {"a label node's tag",
         [](B b) { b.nodes[b.nodes[Nth(b, NODE_STRING_CASE)].info].info |= 0x20000; },
         ": a label node with tag 0x0002; its tag is unused and must be 0"},
        {"a computed value's index", [](B b) { b.nodes[Nth(b, NODE_COMPUTED)].ref |= 3; },
         ": a computed value with index 3; its index is unused and must be 0"},
        {"the directory out of key order",
         [](B b) {
             std::swap(b.directoryKeys[0], b.directoryKeys[1]);
             std::swap(b.directoryNodes[0], b.directoryNodes[1]);
         },
         "directory: key 0x0002 at position 1 comes after key 0x0004; a compiled directory is "
         "sorted by key"},
        {"composite parts not back to back", [](B b) { b.compositeFirstParts[0] = 2; },
         "composite 0x101B: its parts start at 2 of the part list, where the composites before "
         "it end at 0"},
        {"a composite part nothing reads", [](B b) { b.compositeParts.push_back(0); },
         "the composite part list holds 1 entry(ies) after the last composite's parts"},
        {"an option category without items", [](B b) { b.optionItemCounts[1] = 0; },
         "option category 5 has no items"},
        {"option items not back to back", [](B b) { b.optionFirstItems[1] = 1; },
         "option category 5: its items start at 1 of the item table, where the categories "
         "before it end at 2"},
        {"an option item nothing reads",
         [](B b) {
             b.optionItemIds.push_back(9);
             b.optionItemValues.push_back(9);
         },
         "the option item table holds 1 item(s) after the last category's"},
        {"pool runs out of the compiler's order",
         [](B b) {
             std::rotate(b.int16Pool.begin(), b.int16Pool.begin() + 2, b.int16Pool.end());
             for (Node& n : b.nodes)
                 if (NodeKindOf(n) == NODE_INT16) n.ref ^= 2;
         },
         ": its run at 2..4 of the Int16Pool; the compiler stores an equal run at 0, the first "
         "place it fits"},
        {"a pool element nothing reads", [](B b) { b.int16Pool.push_back(1); },
         "the Int16Pool holds 1 element(s) from 4 on that no node reads"},
        {"a label character nothing reads", [](B b) { b.stringPool += "x"; },
         "the StringPool holds 1 character(s) from 4 on that no label reads"},
        {"a label stored twice",
         [](B b) {
             b.nodes[b.nodes[Nth(b, NODE_STRING_CASE, 1)].info].ref += 4;
             b.stringPool += "BK";
         },
         ": label \"BK\" at 4 of the StringPool; the compiler stores it at 0 (where the same "
         "label is)"},
        {"labels out of case order",
         [](B b) {
             std::swap(b.nodes[Nth(b, NODE_STRING_CASE, 1)].info,
                       b.nodes[Nth(b, NODE_STRING_CASE, 2)].info);
         },
         ": its label is node"},
        {"a range pair out of place",
         [](B b) {
             b.int32Pool.push_back(b.int32Pool[0]);
             b.int32Pool.push_back(b.int32Pool[1]);
             b.nodes[Nth(b, NODE_RANGE_CASE)].info = 2;
         },
         ": its range pair at 2..4 of the Int32Pool; the compiler stores that pair at 0"},
        {"a copy with other words",
         [](B b) { b.nodes[Nth(b, NODE_GUARDED_LIST, 1)].info += 0x10000; },
         ": shares the block of node 1 but not its words"},
        {"a key naming a copy",
         [](B b) {
             b.directoryKeys.push_back(0x3001);
             b.directoryNodes.push_back(Nth(b, NODE_GUARDED_LIST, 1));
         },
         "directory: key 0x3001 names node"},
    };
    for (const Case& c : cases) {
        CompiledImage broken = base;
        c.breakIt(broken.tables);
        broken.tables.DropIndexes(); // indexes of the unbroken tables: a problem of their own
        const DataBaseImage img = broken.Image();
        EXPECT_EQ("", All(CheckImageScoped(img, SHIPPED_MAX_DEPTH, MAX_EVALUATION_COST, nullptr,
                                           CHECK_STRUCTURE, nullptr)))
            << c.rule;
        const std::vector<std::string> problems = CheckImage(img);
        ASSERT_EQ(1u, problems.size()) << c.rule << ":\n" << All(problems);
        EXPECT_NE(std::string::npos, problems[0].find(c.expected)) << c.rule << ":\n"
                                                                   << problems[0];
        EXPECT_NE(std::string::npos, DecompileImage(img).find("!invalid")) << c.rule;
    }
}

// Node 0 of a compiled image is the sequence of the roots, from node 1.
TEST(DslForm, NodeZeroIsTheSequenceOfTheRootsFromNodeOne) {
    ImageBuilder leaf;
    leaf.nodes.push_back(MakeNode(NODE_INT8, 0, 0x1001, 1));
    leaf.bytePool.push_back(5);
    leaf.KeyToNode(0x1001, 0);
    ImageBuilder late; /* node 0 holds node 2; node 1 is a root of the directory only */
    late.nodes = {MakeNode(NODE_SEQUENCE, 2, 0, 1), MakeNode(NODE_INT8, 0, 0x1001, 1),
                  MakeNode(NODE_INT8, 0, 0x1002, 1)};
    late.bytePool.push_back(5);
    late.KeyToNode(0x1001, 1);
    late.KeyToNode(0x1002, 2);
    EXPECT_EQ("node 0 is of kind int8, where a compiled image has the sequence of its roots\n",
              All(CheckImage(leaf.Image())));
    EXPECT_EQ("node 0: its roots start at node 2; a compiled image has them from node 1 on\n",
              All(CheckImage(late.Image())));
}

void ExpectSameTablesBack(const std::string& text, const std::string& what) {
    CompiledImage first, second;
    std::vector<Diagnostic> diags;
    if (!CompileDescription(text, what, &first, &diags)) return; /* a fixture of errors */
    ImageLayout layout;
    ASSERT_EQ("", All(CheckImageScoped(first.Image(), 0, 0, nullptr, CHECK_ALL, &layout))) << what;
    const std::string back = DecompileImage(first.Image());
    diags.clear();
    ASSERT_TRUE(CompileDescription(back, "decompiled.zdl", &second, &diags))
        << what << "\n"
        << Diagnostics(diags) << back;
    EXPECT_EQ(EmitCpp(first.Image(), "zel::kImage"), EmitCpp(second.Image(), "zel::kImage"))
        << what << "\n"
        << back;

    // With its names, the text comes back with the name of the last node
    // named on the same node.
    const std::string named = DecompileImage(first);
    CompiledImage third;
    diags.clear();
    ASSERT_TRUE(CompileDescription(named, "named.zdl", &third, &diags))
        << what << "\n"
        << Diagnostics(diags) << named;
    auto last = first.names.end();
    for (auto it = first.names.begin(); it != first.names.end(); ++it)
        if (last == first.names.end() || it->second > last->second) last = it;
    if (last == first.names.end()) return;
    const auto again = third.names.find(last->first);
    ASSERT_NE(third.names.end(), again) << what << ": " << last->first << " lost\n" << named;
    EXPECT_EQ(last->second, again->second) << what << ": " << last->first << "\n" << named;
}

std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = dir + "/" + name;
            const std::vector<std::string> below = Files(path);
            if (below.empty() && name.size() > 4 && name.compare(name.size() - 4, 4, ".zdl") == 0)
                out.push_back(path);
            out.insert(out.end(), below.begin(), below.end());
        }
        closedir(d);
    }
    return out;
}

// Every description the compiler takes among the fixtures, the fuzz seeds
// and the shipped one.
TEST(DslForm, EveryCompiledDescriptionPassesAndComesBackTheSame) {
    const std::string root = ZELDB_SOURCE_DIR;
    std::vector<std::string> files = Files(root + "/tests/fixtures");
    const std::vector<std::string> seeds = Files(root + "/fuzz/corpus/dsl");
    files.insert(files.end(), seeds.begin(), seeds.end());
    files.push_back(root + "/content/shipped.zdl");
    ASSERT_GE(files.size(), 20u);
    for (const std::string& f : files) ExpectSameTablesBack(ReadFile(f), f);
}

// Nodes named before they are laid out: the same node table comes from the
// node written where the name stands, but the pools (or the numbers) come
// out otherwise, so the text must keep the name where it was.
TEST(DslForm, CopiesOfLaterNodesKeepTheirPlaceAndThePoolsTheirOrder) {
    const char* const texts[] = {
        // a root copying a later root, a leaf between them
        "root for 0x1001 = @x\nconst 0x1005 7\nroot x for 0x1002 = { 0x1002: 9 }\n",
        // a leaf copying a later leaf of its block
        "root for 0x1001 = { @y  0x1005: 5  y = 0x1002: 7 }\n",
        // a block copying a later block whose owner holds a leaf met again later
        "root for 0x1001 = { @g  0x1005: 5  g = { 0x1002: 7 }  0x1002: 7  0x1006: 8, 7 }\n",
        // the owner first, a copy after, a leaf that copies a later leaf inside it
        "root for 0x1001 = { g = { @z  0x1002: 6 }  0x1005: 5  @g  z = 0x1003: 8 }\n",
        // a case target named before its case lays it out
        "root for 0x1003 = switch i1 { case 1: @t  case 2: 0x1003: 4  case 3: t = 0x1003: 9 }\n",
        // ... before a case of an enclosing switch does, a leaf between
        "root for 0x1003 = switch i2 { case 8: { switch i1 { case 9: @t }  0x1003: 7 }\n"
        "                              case 0: t = 0x1003: -3 }\n",
        // a case target that is the first node of the block laid out next
        "root for 0x1001 = switch i1 { case 5: @y }\n"
        "root for 0x1002 = { y = { 0x1002: 1 }  0x1002: 2 }\n",
        // two copies in a row of later roots, one of them named by a case
        "root for 0x1001 = switch i1 { case 1: @a }\nroot for 0x1002 = { @a  @b  0x1002: 5 }\n"
        "root a for 0x1003 = { 0x1003: 1 }\nroot b for 0x1004 = switch i1 { case 1: 0x1004: 2 }\n",
        // a def used by a key, copied by a later def
        "key 0x1001 = @d\nkey 0x1002 = @e\ndef d = { 0x1001: 1 }\ndef e = { @d  0x1002: 2 }\n"
        "root for 0x1003 = 0x1003: 3\n",
        // a def named only by a later def comes first, in the order of the defs
        "key 0x2001 = @d2\ndef d1 = { 0x1009: 1 }\ndef d2 = switch i1 { case 1: @d1 }\n"
        "root for 0x1001 = 0x1001: 1\n",
        // a def only copied into a later def's block: laid out at the copy,
        // not as a node of its own that nothing reaches
        "root for 0x1001 = 0x1001: 1\nkey 0x2001 = @x9\ndef x1 = 0x2001: 1\n"
        "def x9 = switch s1 { case \"B\": { @x1 } }\n",
    };
    for (const char* t : texts) ExpectSameTablesBack(t, t);
}

} // namespace
} // namespace zel
