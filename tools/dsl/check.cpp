/*
** check.cpp - every invariant that an image keeps, checked without trusting
** any of it: each node number, pool run, label and range pair is bounded
** before it is followed, so a malformed image gives problem lines, never a
** crash.  The walk starts at the directory roots, node 0 and the composite
** parts; label and mask nodes are reached through their owners.
**
** Two scopes (check.h).  The structure: what the engine relies on
** (check_walk.cpp, check_tables.cpp, check_cost.cpp).  The compiler's form,
** tested only on an image whose structure holds: what makes the image one
** that a description compiles to, so that the decompiler can write it back
** table for table (check_form.cpp, check_layout.cpp).  Each rule lives in
** one function and each problem line names the table, key or node and the
** rule.  The problems that a description can cause (too deep, too costly, a
** value too long for its option record, no key, a repeated selector row)
** also carry the nodes, keys or rows they are about (check.h: ImageProblem),
** so that the compiler can report them where the text wrote them.
**
** This file runs the rules in order and holds the entry points.
*/
#include <vector>

#include "tools/builder/image_index.h"
#include "tools/dsl/checker.h"

namespace zel {
namespace dsl {

/* The nodes that evaluating node n enters (children, case targets), with
** none of them trusted: a node number beyond the table is left out. */
void Successors(const DataBaseImage& img, uint32_t n, std::vector<uint32_t>* out) {
    out->clear();
    const uint32_t kind = NodeKindOf(img.nodes[n]);
    if (IsContainer(kind) || IsSwitch(kind))
        ForEachChildNode(&img, img.nodes[n], [&](uint32_t c) { out->push_back(c); });
}

std::vector<ImageProblem> Checker::Run() {
    Tables();
    if (!img_.nodes || img_.nodeCount == 0) {
        Problem("the image has no nodes");
        return problems_;
    }
    reached_.assign(img_.nodeCount, 0);
    evaluated_.assign(img_.nodeCount, 0);
    ownedAside_.assign(img_.nodeCount, 0);
    state_.assign(img_.nodeCount, 0);
    depth_.assign(img_.nodeCount, 0);

    std::vector<uint32_t> starts = DirectoryRoots();
    starts.push_back(0);
    Composites(&starts);
    WalkAndMeasureDepth(starts);
    AsideNodesNotEvaluated();
    CostWithinLimit();
    SizedLeaves();
    Unreached();
    Options();
    ParameterSets();
    if (scope_ == CHECK_ALL && problems_.empty()) CompilerForm();
    return problems_;
}

uint32_t Checker::deepest() {
    Run();
    uint32_t d = 0;
    for (uint32_t v : depth_) d = v > d ? v : d;
    return d;
}

void Checker::Problem(const std::string& p) {
    ImageProblem problem;
    problem.text = p;
    Problem(std::move(problem));
}

void Checker::Problem(ImageProblem p) {
    if (problems_.size() < 200) {
        problems_.push_back(std::move(p));
    } else if (problems_.size() == 200) {
        problems_.emplace_back();
        problems_.back().text = "... further problems not shown";
    }
}

std::string Checker::NodeLabel(uint32_t n) const {
    if (names_ && n < names_->size() && !(*names_)[n].empty())
        return Fmt("node %u (%s)", n, (*names_)[n].c_str());
    return Fmt("node %u", n);
}

} // namespace dsl

namespace {

bool HoldsKey(const DataBaseImage& img, uint32_t start, uint32_t key) {
    if (start >= img.nodeCount) return false;
    std::vector<uint8_t> seen(img.nodeCount, 0);
    std::vector<uint32_t> stack(1, start), next;
    seen[start] = 1;
    while (!stack.empty()) {
        const uint32_t n = stack.back();
        stack.pop_back();
        const Node node = img.nodes[n];
        if (IsLeafKind(NodeKindOf(node))) {
            if (NodeTag(node) == key) return true;
            continue;
        }
        dsl::Successors(img, n, &next);
        for (uint32_t s : next)
            if (!seen[s]) {
                seen[s] = 1;
                stack.push_back(s);
            }
    }
    return false;
}

std::vector<ImageProblem> ProblemsScoped(const DataBaseImage& img, uint32_t maxDepth,
                                         uint64_t maxCost,
                                         const std::vector<std::string>* nodeNames,
                                         CheckScope scope, ImageLayout* layout) {
    dsl::Checker c(img, maxDepth, maxCost, scope);
    c.SetNodeNames(nodeNames);
    c.SetLayout(layout);
    std::vector<ImageProblem> problems = c.Run();
    /* The search indexes, when the image has any, agree with its tables. */
    const std::string index = CheckIndexes(img);
    if (!index.empty()) {
        problems.emplace_back();
        problems.back().text = index;
    }
    return problems;
}

} // namespace

std::vector<ImageProblem> CheckImageProblems(const DataBaseImage& img, uint32_t maxDepth,
                                             uint64_t maxCost,
                                             const std::vector<std::string>* nodeNames) {
    return ProblemsScoped(img, maxDepth, maxCost, nodeNames, CHECK_ALL, nullptr);
}

std::vector<std::string> CheckImageScoped(const DataBaseImage& img, uint32_t maxDepth,
                                          uint64_t maxCost,
                                          const std::vector<std::string>* nodeNames,
                                          CheckScope scope, ImageLayout* layout) {
    std::vector<std::string> lines;
    for (ImageProblem& p : ProblemsScoped(img, maxDepth, maxCost, nodeNames, scope, layout))
        lines.push_back(std::move(p.text));
    return lines;
}

std::vector<std::string> CheckImage(const DataBaseImage& img, uint32_t maxDepth, uint64_t maxCost,
                                    const std::vector<std::string>* nodeNames) {
    return CheckImageScoped(img, maxDepth, maxCost, nodeNames, CHECK_ALL, nullptr);
}

bool HoldsLeafOfKey(const DataBaseImage& img, uint32_t node, uint32_t key) {
    return img.nodes ? HoldsKey(img, node, key) : false;
}

uint32_t ImageDepth(const DataBaseImage& img) {
    dsl::Checker c(img, 0, 0, CHECK_STRUCTURE);
    return c.deepest();
}

EvaluationCost CostliestEvaluation(const DataBaseImage& img) {
    dsl::Checker c(img, 0, 0, CHECK_STRUCTURE);
    c.Run();
    return c.costliest();
}

} // namespace zel
