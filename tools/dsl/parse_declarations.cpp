/*
** parse_declarations.cpp - the declarations of the description language:
** roots, consts, keys, defs, composites, option lists, parameter sets,
** key and parameter names, includes.
*/
#include "tools/common/echo.h"
#include "tools/dsl/parser.h"

namespace zel {
namespace dsl {

/* root [NAME] [for KEY, ...] = NODE */
void Parser::RootDecl(AstDescription* d) {
    // The root's position is that of the word 'root', taken before it is passed; PastLimit is
    // given the number of roots declared so far, before this one is added.
    AstRoot r;
    r.pos = Cur().pos;
    PastLimit(d->roots.size(), r.pos, "a description", "roots");
    Adv();
    // A name is optional; 'for' right after 'root' starts the key list, and, as a keyword, would
    // be refused by Name anyway.
    if (Cur().type == T_NAME && !IsW("for")) {
        const Token name = Cur();
        r.name = Name("a name");
        /* "root fro 0x1001 = ...": a misspelt 'for', not a name */
        if (!IsP("=") && !IsW("for") && !DidYouMean(name.text, {"for"}).empty()) {
            Error(name.pos, "expected a root's name, 'for' or '=', found " + Describe(name) +
                                Suggest(name.text, {"for"}));
            throw SyntaxError();
        }
    }
    // At least one key follows 'for', then more while commas follow: "root for 0x1001, 0x1002 =
    // ..." gives two keys.
    if (IsW("for")) {
        Adv();
        r.keys.push_back(Key());
        while (IsP(",")) {
            Adv();
            r.keys.push_back(Key());
        }
    }
    // The candidate 'for' lets "root main fro 0x1001 = ..." be answered with a suggestion for the
    // word 'fro'.
    if (!IsP("=")) Fail("'=' and the root's node (or 'for' and its keys)", {"for"});
    Adv();
    r.node = Node();
    d->roots.push_back(std::move(r));
}

/* const KEY [:] VALUE: a root that is one leaf of its own key */
void Parser::ConstDecl(AstDescription* d) {
    // The leaf's node takes the key and position of KEY, and the colon is optional, so "const
    // 0x1003 5" and "const 0x1003: 5" read alike.
    AstRoot r;
    r.pos = Cur().pos;
    PastLimit(d->roots.size(), r.pos, "a description", "roots");
    Adv();
    KeyAt k = Key();
    r.keys.push_back(k);
    if (IsP(":")) Adv();
    r.node.reset(new AstNode);
    r.node->pos = k.pos;
    r.node->key = k.key;
    LeafValue(r.node.get());
    d->roots.push_back(std::move(r));
}

/* key KEY, ... = @NAME | top */
void Parser::KeyDecl(AstDescription* d) {
    Adv();
    // Every listed key gets its own entry with the same target: "key 0x1001, 0x1002 = @paper" adds
    // two entries named "paper".
    std::vector<KeyAt> keys{Key()};
    while (IsP(",")) {
        Adv();
        keys.push_back(Key());
    }
    Expect("=", "'=' and '@name' or 'top'");
    AstKeyEntry e;
    if (IsW("top")) {
        e.top = true;
        Adv();
    } else {
        // namePos is taken before the '@' is checked, so it points at the '@' (or at whatever
        // stands in its place).
        e.namePos = Cur().pos;
        if (!IsP("@")) Fail("'@name' or 'top'", {"top"});
        Adv();
        e.name = Name("a name after '@'");
    }
    // The one entry is reused; only its key changes between the pushes.
    for (const KeyAt& k : keys) {
        e.key = k;
        d->keys.push_back(e);
    }
}

/* def NAME = NODE */
void Parser::DefDecl(AstDescription* d) {
    AstDef def;
    Adv();
    // The definition's position is its name's, taken after 'def' is passed.
    def.pos = Cur().pos;
    def.name = Name("the name to define");
    Expect("=", "'=' and a node");
    def.node = Node();
    d->defs.push_back(std::move(def));
}

/* composite KEY = @NAME | top, ... */
void Parser::CompositeDecl(AstDescription* d) {
    Adv();
    AstComposite comp;
    comp.key = Key();
    Expect("=", "'=' and the parts ('@name, @name, ...')");
    // At least one part is read; the loop goes on only while a comma follows, and each part's
    // position is taken before its first token.
    for (;;) {
        Pos p = Cur().pos;
        if (IsW("top")) {
            Adv();
            comp.parts.push_back({"", p}); /* node 0 */
        } else {
            if (!IsP("@")) Fail("a part '@name' or 'top'", {"top"});
            Adv();
            comp.parts.push_back({Name("a name after '@'"), p});
        }
        if (!IsP(",")) break;
        Adv();
    }
    d->composites.push_back(comp);
}

/* options CATEGORY { ID: VALUE, ... } */
void Parser::OptionsDecl(AstDescription* d) {
    AstOptions o;
    o.pos = Cur().pos;
    Adv();
    o.categoryPos = Cur().pos;
    // Checked reports an out-of-range number and returns the lower bound, so parsing goes on with
    // 0 in its place; Run then skips on, but the declaration is still added.
    o.category = static_cast<uint32_t>(Checked(Num("a category number"), 0, 0xFFFF, "category"));
    const Pos open = Cur().pos;
    Expect("{", "'{' and the items ('ID: VALUE, ...')");
    // Commas between items are optional: "{ 1: 5 2: 6 }" reads as two items.
    while (!IsP("}")) {
        // A top-level keyword or the end of the text here means the '}' is missing; the error
        // names both places.
        if (AtDeclaration()) Unclosed(open, "the option category");
        o.itemPos.push_back(Cur().pos);
        uint32_t id =
            static_cast<uint32_t>(Checked(Num("an item id or '}'"), 0, 0xFFFF, "item id"));
        Expect(":", "':' and the item's value");
        uint32_t v =
            static_cast<uint32_t>(Checked(Num("the item's value"), 0, 0xFFFFFFFFLL, "item value"));
        o.items.push_back({id, v});
        if (IsP(",")) Adv();
    }
    // Passes the closing '}'.
    Adv();
    d->options.push_back(o);
}

/* A symbol's name: a name that is no keyword and no parameter number. */
std::string Parser::SymbolName(const char* what) {
    // Words such as "i28" or "s1" are refused; "is" and "i" pass, since LooksLikeParam needs
    // digits after the first letter.
    const Pos p = Cur().pos;
    std::string n = Name(std::string("the ") + what + "'s name");
    if (LooksLikeParam(n)) {
        Error(p, "'" + EchoText(n) + "' reads as a parameter number and cannot be a " + what +
                     "'s name");
        throw SyntaxError();
    }
    // Keys and parameters share one set of names; Where gives "line N" when both stand in one
    // file, else the first one's file and line.
    if (keySyms_.count(n) || paramSyms_.count(n)) {
        const bool isKey = keySyms_.count(n) != 0;
        const Pos first =
            isKey ? d_->keySymbols[keySyms_[n]].pos : d_->paramSymbols[paramSyms_[n]].pos;
        Error(p, "'" + EchoText(n) + "' already names a " + (isKey ? "key" : "parameter") + " (" +
                     Where(first, p) + ")");
        throw SyntaxError();
    }
    return n;
}

/* An optional description: a text on the declaration's line. */
std::string Parser::SymbolText(const char* what) {
    // The text is taken from the token's bytes; without a text the description is empty.
    if (Cur().type != T_STRING) return std::string();
    CheckText(Cur(), what);
    std::string s(Cur().bytes.begin(), Cur().bytes.end());
    Adv();
    return s;
}

/* "keyname NAME = KEY "description" unit "unit"" */
void Parser::KeyNameDecl(AstDescription* d) {
    Adv();
    AstKeySymbol k;
    k.pos = Cur().pos;
    k.name = SymbolName("key");
    Expect("=", "'=' and the key it names");
    // Only a number can be named here, not another key name.
    const Token kt = Num("the key it names (a number such as 0x1003)");
    k.key = static_cast<uint32_t>(Checked(kt, 0, 0xFFFF, "key"));
    // Each key may have one name; the check runs before the name is registered, so a refused
    // declaration leaves no symbol behind.
    for (const AstKeySymbol& other : d->keySymbols) {
        if (other.key == k.key) {
            Error(kt.pos, Fmt("key 0x%04X is already named '%s' (%s)", k.key,
                              EchoText(other.name).c_str(), Where(other.pos, kt.pos).c_str()));
            throw SyntaxError();
        }
    }
    k.description = SymbolText("a key's description");
    if (IsW("unit")) {
        Adv();
        if (Cur().type != T_STRING) Fail("the unit in double quotes (\"1/100 mm\")");
        k.unit = SymbolText("a unit");
    } else {
        // With no 'unit', a misspelt "unt" starting the next declaration is offered 'unit' as a
        // suggestion by TopLevel.
        followWords_ = {"unit"};
    }
    // The map holds the symbol's index in keySymbols, set only after every check has passed.
    keySyms_[k.name] = d->keySymbols.size();
    d->keySymbols.push_back(k);
}

/* "param NAME = iN|sN "description"" */
void Parser::ParamDecl(AstDescription* d) {
    Adv();
    AstParamSymbol p;
    p.pos = Cur().pos;
    p.name = SymbolName("parameter");
    Expect("=", "'=' and the parameter it names ('i28' or 's1')");
    const Token& c = Cur();
    if (c.type != T_NAME || !LooksLikeParam(c.text)) Fail("a parameter ('i28' or 's1')");
    // The first letter picks the kind, so i3 and s3 are different parameters and may carry
    // different names.
    p.isString = c.text[0] == 's';
    p.index = Param(c.text[0], "a parameter ('i28' or 's1')");
    for (const AstParamSymbol& other : d->paramSymbols) {
        if (other.isString == p.isString && other.index == p.index) {
            Error(c.pos,
                  Fmt("parameter %c%u is already named '%s' (%s)", p.isString ? 's' : 'i', p.index,
                      EchoText(other.name).c_str(), Where(other.pos, c.pos).c_str()));
            throw SyntaxError();
        }
    }
    p.description = SymbolText("a parameter's description");
    paramSyms_[p.name] = d->paramSymbols.size();
    d->paramSymbols.push_back(p);
}

/* include "PATH": the file is read once this declaration is over (Run). */
void Parser::IncludeDecl(AstDescription*) {
    // Only the path and its position are kept; Run reads the file once this declaration has
    // returned.
    Adv();
    if (Cur().type != T_STRING) Fail("the included file's path in double quotes");
    const Token& t = Cur();
    const std::string path(t.bytes.begin(), t.bytes.end());
    // An empty path or one holding a NUL byte is refused before include_ is set, so nothing is
    // read for it.
    if (path.empty()) {
        Error(t.pos, "an include needs a file's path");
        throw SyntaxError();
    }
    if (path.find('\0') != std::string::npos) {
        Error(t.pos, "a NUL byte in an included file's path");
        throw SyntaxError();
    }
    include_ = path;
    includePos_ = t.pos;
    Adv();
}

/* "paramset selector (P4, P9, P5, P8, P6) -> (A, B, C, D)" or
** "paramset a|b|c|d <bytes>", from the word "paramset" on. */
void Parser::ParamSet(AstDescription* d) {
    Adv();
    if (IsW("selector")) {
        AstSelector s;
        s.pos = Cur().pos;
        Adv();
        Expect("(", "'(' and the five parameter values (P4, P9, P5, P8, P6)");
        // Fields 0 to 4 hold the five parameter values (-32768..32767) and fields 5 to 8 the four
        // record numbers (0..65535).
        for (int k = 0; k < 5; ++k) {
            if (k) Expect(",", "',' (five parameter values)");
            s.fields[k] = Checked(Num("a parameter value"), -32768, 32767, "selector value");
        }
        Expect(")", "')' after five parameter values");
        Expect("->", "'->' and the four record numbers (A, B, C, D)");
        Expect("(", "'(' and the four record numbers");
        for (int k = 5; k < 9; ++k) {
            if (k > 5) Expect(",", "',' (four record numbers)");
            s.fields[k] = Checked(Num("a record number"), 0, 65535, "record number");
        }
        Expect(")", "')' after four record numbers");
        d->selectors.push_back(s);
    } else {
        static const char* parts[4] = {"a", "b", "c", "d"};
        static const size_t sizes[4] = {PARAMETER_SET_PART_A_SIZE, PARAMETER_SET_PART_B_SIZE,
                                        PARAMETER_SET_PART_C_SIZE, PARAMETER_SET_PART_D_SIZE};
        int which = -1;
        // which stays -1 unless the word is one of the four part letters.
        for (int k = 0; k < 4; ++k)
            if (IsW(parts[k])) which = k;
        if (which < 0) Fail("'selector', 'a', 'b', 'c' or 'd'", {"selector"});
        Pos p = Cur().pos;
        Adv();
        std::vector<uint8_t> bytes;
        if (Cur().type != T_HEX && Cur().type != T_STRING) Fail("the record's bytes ('<...>')");
        ByteGroups(&bytes);
        // A record of the wrong size is reported, naming its part in capitals (which 2 gives 'C'),
        // but is still added, so later passes see it.
        if (bytes.size() != sizes[which]) {
            Error(p, "a part " + std::string(1, static_cast<char>('A' + which)) + " record has " +
                         std::to_string(sizes[which]) + " bytes; this one has " +
                         std::to_string(bytes.size()));
        }
        d->parts[which].push_back({p, bytes});
    }
}

} // namespace dsl
} // namespace zel
