/*
** checker.h - the checker of an image, shared by the files that hold its
** rules: check.cpp (the run and the entry points), check_walk.cpp (the node
** graph), check_tables.cpp (the tables beside it), check_cost.cpp (the cost
** of one evaluation), check_form.cpp and check_layout.cpp (the compiler's
** form).  Nothing outside the checker includes it: the rest of the tools
** reach the checker through check.h and dsl.h.
*/
#ifndef ZELDB_TOOLS_DSL_CHECKER_H
#define ZELDB_TOOLS_DSL_CHECKER_H

#include <cstdint>
#include <string>
#include <vector>

#include "drv/drv.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/check.h"

namespace zel {
namespace dsl {

class LayoutWalk;
class PoolSchedule;

/* Costs saturate here, far above any bound, so that sums never wrap. */
const uint64_t kCostCap = UINT64_C(1) << 60;

inline uint64_t AddCost(uint64_t a, uint64_t b) { return a + b >= kCostCap ? kCostCap : a + b; }

/* The nodes that evaluating node n enters (children, case targets), with
** none of them trusted: a node number beyond the table is left out. */
void Successors(const DataBaseImage& img, uint32_t n, std::vector<uint32_t>* out);

class Checker {
public:
    Checker(const DataBaseImage& img, uint32_t maxDepth, uint64_t maxCost, CheckScope scope)
        : img_(img), maxDepth_(maxDepth), maxCost_(maxCost), scope_(scope) {}

    std::vector<ImageProblem> Run();
    uint32_t deepest();

    const EvaluationCost& costliest() const { return costliest_; }
    void SetNodeNames(const std::vector<std::string>* names) { names_ = names; }
    void SetLayout(ImageLayout* layout) { layout_ = layout; }

private:
    const DataBaseImage& img_;
    uint32_t maxDepth_;
    uint64_t maxCost_;
    CheckScope scope_;
    const std::vector<std::string>* names_ = nullptr;
    ImageLayout* layout_ = nullptr;
    std::vector<ImageProblem> problems_;
    std::vector<uint8_t> reached_;
    std::vector<uint8_t> evaluated_;  /* entered by evaluation */
    std::vector<uint8_t> ownedAside_; /* a label or mask node, read only by its owner */
    std::vector<uint8_t> state_;      /* 0 new, 1 on the path, 2 done */
    std::vector<uint32_t> depth_;
    std::vector<uint32_t> finished_; /* evaluated nodes, children before owners */
    bool cyclic_ = false;
    EvaluationCost costliest_;
    uint32_t costliestKey_ = 0; /* the directory key or composite of costliest_ */
    bool costliestComposite_ = false;

    /* check.cpp */
    void Problem(const std::string& p);
    void Problem(ImageProblem p);
    std::string NodeLabel(uint32_t n) const;

    /* check_walk.cpp: the node graph */
    void WalkAndMeasureDepth(const std::vector<uint32_t>& starts);
    std::vector<uint32_t> DeepestChain(uint32_t n) const;
    void AsideNodesNotEvaluated();
    void Evaluated(uint32_t n, const char* as);
    bool Run16(uint32_t n, const char* what, uint64_t index, uint64_t count, uint64_t size);
    uint32_t Visit(uint32_t start);
    void Enter(uint32_t n, std::vector<uint32_t>* next);
    void Leaf(uint32_t n, Node node);
    void Switch(uint32_t n, Node node, std::vector<uint32_t>* next);
    bool MaskNode(uint32_t n, uint32_t* first);
    bool CaseFits(uint32_t n, uint32_t kind, uint32_t cn, uint32_t i, uint32_t count);
    void RangePair(uint32_t cn, Node c);
    void LabelNode(uint32_t cn, uint32_t l);
    void Unreached();

    /* check_tables.cpp: the tables beside the nodes */
    void Tables();
    std::vector<uint32_t> DirectoryRoots();
    void Composites(std::vector<uint32_t>* starts);
    void Options();
    void ParameterSets();
    void SizedLeaves();

    /* check_cost.cpp: the cost of one evaluation */
    void CostWithinLimit();
    void CostPass(uint64_t printerExtra, std::vector<uint64_t>* cost,
                  std::vector<uint32_t>* heavy) const;
    uint64_t GuardedListCost(const std::vector<uint32_t>& next,
                             const std::vector<uint64_t>& cost) const;
    uint64_t SwitchScanCost(uint32_t n, uint64_t printerExtra) const;
    void Costs();

    /* check_form.cpp: the compiler's form */
    void CompilerForm();
    void NodeZeroHoldsTheRoots();
    void UnusedFieldsAreZero();
    void TextsArePrintable();
    void DirectoryIsSorted();
    void CompositePartsBackToBack();
    void OptionItemsBackToBack();

    /* check_layout.cpp: the compiler's layout */
    void LayoutIsTheCompilers();
    std::vector<uint32_t> CopiesAfterTheReplay(LayoutWalk* walk, const PoolSchedule& pools);
    void NoNameNamesACopy(const LayoutWalk& walk, const std::vector<uint32_t>& copyOf);
    void PoolsHoldOnlyWhatIsRead(const PoolSchedule& pools, uint32_t labels);
};

} // namespace dsl
} // namespace zel

#endif
