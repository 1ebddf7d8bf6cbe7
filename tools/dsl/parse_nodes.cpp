/*
** parse_nodes.cpp - the nodes of the description language and their
** values: leaves, blocks, guarded lists, guards, switches and their cases,
** references and names.  Every count that the image holds in 16 bits is
** checked as it grows.
*/
#include "tools/common/echo.h"
#include "tools/dsl/parser.h"

namespace zel {
namespace dsl {

/* Byte strings and texts glued together; text: the value is a text;
** value: the bytes are a leaf's, held in at most 65535 bytes (a text's
** NUL counted). */
void Parser::ByteGroups(std::vector<uint8_t>* out, bool text, bool value) {
    bool reported = false;
    while (Cur().type == T_HEX || Cur().type == T_STRING) {
        if (text && !reported && Cur().badByte >= 0) {
            CheckText(Cur(), "a text");
            reported = true;
        }
        out->insert(out->end(), Cur().bytes.begin(), Cur().bytes.end());
        if (value && out->size() + (text ? 1 : 0) > 0xFFFF) {
            Error(Cur().pos, "a value holds at most 65535 bytes");
            throw SyntaxError();
        }
        Adv();
    }
}

/* A switch's cases are counted as they are read, so that a switch past
** the limit is reported at once, not after the rest of a large file. */
void Parser::TooManyCases(uint32_t count, Pos at) {
    if (count <= 0xFFFF) return;
    Error(at, "a switch holds at most 65535 cases (this is case 65536)");
    throw SyntaxError();
}

/* The other counts that the image holds in 16 bits (the nodes of a
** block, the numbers or bytes of a value, the roots) are checked as
** they grow, too: with `held` items read, the next one at `at` would be
** one too many.  An input that must fail fails before its tree has cost
** much more than its text. */
void Parser::PastLimit(size_t held, Pos at, const char* what, const char* items) {
    if (held < 0xFFFF) return;
    Error(at, std::string(what) + " holds at most 65535 " + items + " (this is the 65536th)");
    throw SyntaxError();
}

/* A leaf's value after "KEY:". */
void Parser::LeafValue(AstNode* n) {
    n->kind = AstKind::Leaf;
    uint32_t kind = 0;
    if (Cur().type == T_NAME) {
        kind = LeafKindFromName(Cur().text);
        if (kind == 0)
            Fail("a value or a kind (int8 uint8 int16 uint16 int32 text bytes computed)",
                 {"int8", "uint8", "int16", "uint16", "int32", "text", "bytes", "computed"});
        Adv();
    }
    n->leafKind = kind;
    if (kind == NODE_COMPUTED) {
        n->numbers.push_back(Checked(Num("the computed kind (1 to 5)"), 1, 5, "computed kind"));
        return;
    }
    if (kind == NODE_TEXT || kind == NODE_BYTES ||
        (kind == 0 && (Cur().type == T_STRING || Cur().type == T_HEX))) {
        if (Cur().type != T_STRING && Cur().type != T_HEX)
            Fail(kind == NODE_TEXT ? "a text in double quotes" : "bytes ('<1B 40>' or a text)");
        if (kind == 0) n->leafKind = Cur().type == T_STRING ? NODE_TEXT : NODE_BYTES;
        ByteGroups(&n->bytes, n->leafKind == NODE_TEXT, true);
        return;
    }
    /* numbers: "1, 2, 3" or "(1, 2, 3)" or "()" */
    if (IsP("(")) {
        Adv();
        if (!IsP(")")) NumberList(n);
        Expect(")", "',' or ')' in a number list");
    } else {
        NumberList(n);
    }
}

void Parser::NumberList(AstNode* n) {
    for (;;) {
        PastLimit(n->numbers.size(), Cur().pos, "a value", "numbers");
        Token t = Num("a number");
        const int64_t v = t.overflow ? (INT64_C(1) << 40) : t.number;
        /* the layout pass reports a number that does not fit where and
        ** as it was written */
        if (!FitsKind(n->leafKind ? n->leafKind : NODE_INT32, v)) {
            if (!n->misfits) n->misfits.reset(new std::vector<AstNumberAt>);
            n->misfits->push_back({static_cast<uint32_t>(n->numbers.size()), t.pos, t.text});
        }
        n->numbers.push_back(v);
        /* a number that starts no entry of its own ("KEY:") goes on the
        ** list: only its ',' is missing */
        const Token& after = Ahead(1);
        if (Cur().type == T_NUM &&
            !(after.type == T_PUNCT && (after.text == ":" || after.text == ".."))) {
            Error(Cur().pos, "missing ',' between the values " + EchoText(t.text) + " and " +
                                 EchoText(Cur().text));
            throw SyntaxError();
        }
        if (!IsP(",")) break;
        Adv();
    }
    n->numbers.shrink_to_fit();
}

std::vector<AstPtr> Parser::Block(const char* what) {
    const Pos open = Cur().pos;
    Expect("{", std::string("'{' to open ") + what);
    std::vector<AstPtr> out;
    while (!IsP("}")) {
        /* the next case of a switch around: this block's '}' is missing */
        if (AtDeclaration() || IsW("case") || IsW("default")) Unclosed(open, what);
        PastLimit(out.size(), Cur().pos, what, "nodes");
        out.push_back(Node());
    }
    Adv();
    return out;
}

/* A parameter: "i28" ('i') or "s1" ('s'), or a parameter's name. */
uint32_t Parser::Param(char letter, const std::string& what,
                       const std::vector<std::string>& alternatives) {
    const Token& c = Cur();
    auto sym = c.type == T_NAME ? paramSyms_.find(c.text) : paramSyms_.end();
    if (sym != paramSyms_.end()) {
        const AstParamSymbol& ps = d_->paramSymbols[sym->second];
        if (ps.isString != (letter == 's'))
            Fail(what + " ('" + EchoText(c.text) + "' names " +
                 (ps.isString ? "string parameter s" : "integer parameter i") +
                 std::to_string(ps.index) + ")");
        Adv();
        return ps.index;
    }
    if (c.type != T_NAME || c.text.size() < 2 || c.text[0] != letter ||
        c.text.find_first_not_of("0123456789", 1) != std::string::npos) {
        if (c.type == T_NAME && !LooksLikeParam(c.text) && d_->skippedWords.count(c.text))
            throw SyntaxError(); /* a name from a broken declaration: said already */
        std::vector<std::string> candidates = alternatives;
        for (const auto& kv : paramSyms_) candidates.push_back(kv.first);
        Fail(what, candidates);
    }
    long long v = c.text.size() > 7 ? 1 << 20 : std::stoll(c.text.substr(1));
    if (v > 0xFFFF)
        Error(c.pos,
              "parameter number " + EchoText(c.text.substr(1)) + " is out of range (0..65535)");
    Adv();
    return static_cast<uint32_t>(v & 0xFFFF);
}

AstPtr Parser::Node() {
    DepthGuard guard(this);
    AstPtr n(new AstNode);
    const Token& c = Cur();
    n->pos = c.pos;
    if (c.type == T_NUM) {
        Token k = c;
        Adv();
        n->key = static_cast<uint32_t>(Checked(k, 0, 0xFFFF, "key"));
        Expect(":", "':' after the leaf's key");
        LeafValue(n.get());
    } else if (IsP("{")) {
        n->kind = AstKind::Sequence;
        n->children = Block("a sequence");
    } else if (IsP("@")) {
        Adv();
        n->kind = AstKind::Ref;
        n->ref = Name("a name after '@'");
    } else if (IsW("guarded")) {
        Adv();
        n->kind = AstKind::GuardedList;
        n->tag = Param('i', "an integer parameter ('i28') after 'guarded'");
        n->children = Block("a guarded list");
    } else if (IsW("guard")) {
        Adv();
        n->kind = AstKind::Guard;
        n->tag = static_cast<uint32_t>(Checked(Num("the guard's value"), 0, 65535, "guard value"));
        n->children = Block("a guard");
    } else if (IsW("switch")) {
        Adv();
        Switch(n.get());
    } else if (c.type == T_NAME && Ahead(1).type == T_PUNCT && Ahead(1).text == ":" &&
               !Keywords().count(c.text)) {
        n->key = KeySymbol(); /* "paper_size: 21000, 29700" */
        Adv();
        LeafValue(n.get());
    } else if (c.type == T_NAME && Ahead(1).type == T_PUNCT && Ahead(1).text == "=") {
        Pos np = c.pos;
        std::string name = Name("a name");
        Adv();
        n = Node();
        if (!n->name.empty()) {
            Error(np, "a node can have only one name ('" + EchoText(name) + "' and '" +
                          EchoText(n->name) + "')");
        } else if (n->kind == AstKind::Ref) {
            Error(np, "'" + EchoText(name) + " = @" + EchoText(n->ref) +
                          "' names a reference; use '@" + EchoText(n->ref) + "' directly");
        }
        n->name = name;
        n->namePos = np;
    } else {
        std::vector<std::string> candidates = {"guarded", "guard", "switch"};
        for (const auto& kv : keySyms_) candidates.push_back(kv.first);
        Fail("a node (a leaf 'KEY: value', '{', 'guarded', 'guard', 'switch', '@name' or "
             "'name = node')",
             candidates);
    }
    return n;
}

/* switch SELECTOR { case ...: NODE ... default: NODE } */
void Parser::Switch(AstNode* n) {
    n->kind = AstKind::Switch;
    SwitchSelector(n);
    const Pos open = Cur().pos;
    Expect("{", "'{' to open the switch's cases");
    uint32_t caseNodes = 0; /* one per item and per default: at most 65535 */
    Pos firstDefault{0, 0};
    while (!IsP("}")) {
        if (AtDeclaration()) Unclosed(open, "a switch");
        AstCase cs;
        cs.pos = Cur().pos;
        if (IsW("default")) {
            if (firstDefault.line > 0) {
                /* reported, read and left out, so nothing else follows from it */
                Error(cs.pos, "a switch has only one 'default'");
                Note(firstDefault, "the first 'default' is here");
                Adv();
                Expect(":", "':' and the case's node");
                Node();
                continue;
            }
            firstDefault = cs.pos;
            cs.isDefault = true;
            TooManyCases(++caseNodes, cs.pos);
            Adv();
        } else if (IsW("case")) {
            Adv();
            for (;;) {
                cs.items.push_back(CaseItemOf());
                TooManyCases(++caseNodes, cs.items.back().pos);
                if (!IsP(",")) break;
                Adv();
            }
        } else {
            Fail("'case', 'default' or '}'", {"case", "default"});
        }
        Expect(":", "':' and the case's node");
        cs.target = Node();
        n->cases.push_back(std::move(cs));
    }
    Adv();
}

/* What a switch chooses by: printer VALUE-NAME, locale SELECTOR, a
** string parameter, or an integer parameter with an optional '& MASK'. */
void Parser::SwitchSelector(AstNode* n) {
    const Token& c = Cur();
    if (IsW("printer")) {
        Adv();
        n->switchKind = NODE_PRINTER_DATA_SWITCH;
        n->tag = static_cast<uint32_t>(
            Checked(Num("the value-name number"), 0, 65535, "value-name number"));
    } else if (IsW("locale")) {
        Adv();
        n->switchKind = NODE_LOCALE_SWITCH;
        n->tag = static_cast<uint32_t>(
            Checked(Num("the locale selector (0x500F)"), 0, 65535, "locale selector"));
    } else if (c.type == T_NAME &&
               (paramSyms_.count(c.text) ? d_->paramSymbols[paramSyms_[c.text]].isString
                                         : !c.text.empty() && c.text[0] == 's')) {
        n->switchKind = NODE_STRING_SWITCH;
        n->tag =
            Param('s', "a parameter ('i4', 's1'), 'printer' or 'locale'", {"printer", "locale"});
    } else {
        n->switchKind = NODE_SWITCH;
        n->tag =
            Param('i', "a parameter ('i4', 's1'), 'printer' or 'locale'", {"printer", "locale"});
        if (IsP("&")) {
            Adv();
            n->switchKind = NODE_MASK_SWITCH;
            n->mask =
                static_cast<uint32_t>(Checked(Num("the mask"), INT32_MIN, UINT32_MAX, "mask"));
        }
    }
}

/* One item of a case: a label "...", a value, or a range LOW..HIGH. */
CaseItem Parser::CaseItemOf() {
    CaseItem it;
    it.pos = Cur().pos;
    if (Cur().type == T_STRING) {
        CheckText(Cur(), "a label");
        it.type = CaseItem::Label;
        if (Cur().bytes.size() > 0xFFFF) {
            Error(it.pos, "a label holds at most 65535 bytes");
            throw SyntaxError();
        }
        it.label.assign(Cur().bytes.begin(), Cur().bytes.end());
        Adv();
        return it;
    }
    Token lo = Num("a case value, a range 'LOW..HIGH' or a label \"...\"");
    it.value = lo.overflow ? (INT64_C(1) << 40) : lo.number;
    if (it.value < INT32_MIN || it.value > UINT32_MAX) it.text = lo.text;
    if (IsP("..")) {
        Adv();
        Token hi = Num("the high bound of the range");
        it.type = CaseItem::Range;
        it.high = hi.overflow ? (INT64_C(1) << 40) : hi.number;
    }
    return it;
}

} // namespace dsl
} // namespace zel
