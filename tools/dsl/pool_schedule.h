/*
** pool_schedule.h - the pools of an image replayed run by run in the order
** of the node layout (layout_walk.h), each run where the compiler would
** store it (run_search.h), trying the readings of one node table that order
** the runs differently.
*/
#ifndef ZELDB_TOOLS_DSL_POOL_SCHEDULE_H
#define ZELDB_TOOLS_DSL_POOL_SCHEDULE_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/dsl/layout_walk.h"
#include "tools/dsl/run_search.h"

namespace zel {
namespace dsl {

/*
** The pools, replayed in the layout's order.  Each run must be stored
** where the image has it, and every element stored.  Readings of one node
** table that order the runs differently: an owner met in place (a movable
** EV_BEGIN) may instead be a copy of an equal node met later, and a case
** target laid out at its case may instead be laid out at a later case
** naming it (its group of runs then comes there), as long as the blocks
** are still laid out in the order of their numbers; a movable leaf may be
** a copy of a later equal leaf (its run comes there).  The replay stores
** what it can where it is met; at a run that does not fit it first moves
** the outermost group it is in, trying each later place, then leaves the
** leaf to a later equal one; a group laid out while an earlier-numbered
** one waits moves as well; when all of that fails it goes back to the last
** choice.  Work is bounded; an image that needs more is reported as not
** matched.
*/
class PoolSchedule {
public:
    /* named: the nodes that a description names; with force, a copy so
    ** named lays its block out from the start. */
    PoolSchedule(const DataBaseImage& img, const std::vector<LayoutEvent>& events,
                 const std::vector<uint8_t>& named, bool force)
        : img_(img), ev_(events),
          search_{RunSearch<uint8_t>(img.bytePool, img.bytePool ? img.byteCount : 0, 4),
                  RunSearch<uint16_t>(img.int16Pool, img.int16Pool ? img.int16Count : 0, 2),
                  RunSearch<int32_t>(img.int32Pool, img.int32Pool ? img.int32Count : 0, 2)} {
        deferTo_.assign(ev_.size(), kNoNode);
        runHere_.assign(ev_.size(), kNoNode);
        inPlace_.assign(ev_.size(), 0);
        for (size_t i = 0; i < ev_.size(); ++i)
            if (ev_[i].kind == EV_BEGIN || ev_[i].kind == EV_ALLOC)
                allocs_.push_back(static_cast<uint32_t>(i));
        Twins(named, force);
        budget_ = 16 * static_cast<uint64_t>(ev_.size()) + 100000;
    }

    bool Run(std::string* problem) {
        s_ = State();
        while (!Execute()) {
            if (!Backtrack()) {
                const std::string why =
                    first_.empty() ? "the nodes named where they are laid out and the order of "
                                     "their blocks match no layout of the compiler"
                                   : first_;
                *problem = limit_ ? "the order of the pools matches no layout of the compiler "
                                    "within the search limit (" +
                                        why + ")"
                                  : why;
                return false;
            }
        }
        return true;
    }

    uint32_t Length(PoolId p) const { return s_.len[p]; }
    /* The leaves left to a later equal one: (copy, node). */
    std::vector<std::pair<uint32_t, uint32_t>> LeafCopies() const {
        return std::vector<std::pair<uint32_t, uint32_t>>(leafCopies_.begin(),
                                                          leafCopies_.begin() + s_.copies);
    }
    /* The groups laid out at a later place: (EV_BEGIN, EV_VISIT or EV_TREF). */
    std::vector<std::pair<uint32_t, uint32_t>> Moves() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (size_t b = 0; b < ev_.size(); ++b)
            if (deferTo_[b] != kNoNode) out.push_back({static_cast<uint32_t>(b), deferTo_[b]});
        return out;
    }

private:
    struct Frame {
        uint32_t begin;
        uint32_t returnTo; /* kNoNode: met in place; else where its moved run returns */
    };
    struct State {
        uint32_t cursor = 0;
        uint32_t nextAlloc = 0; /* of allocs_: the group (or def) numbered next */
        std::vector<Frame> stack;
        uint32_t len[POOL_KINDS] = {0, 0, 0};
        std::map<uint64_t, std::vector<uint32_t>> pending; /* left leaves by words: their events */
        size_t copies = 0;                                 /* of leafCopies_ */
    };
    struct Decision {
        uint32_t begin;
        size_t option;
        std::vector<uint32_t> places; /* later places ahead when it was made */
        State at;                     /* at its EV_BEGIN */
    };

    const DataBaseImage& img_;
    const std::vector<LayoutEvent>& ev_;
    struct Searches {
        RunSearch<uint8_t> bytes;
        RunSearch<uint16_t> int16s;
        RunSearch<int32_t> int32s;
    } search_;
    std::vector<uint32_t> allocs_; /* EV_BEGIN and EV_ALLOC events: blocks in number order */
    std::map<uint32_t, std::vector<uint32_t>> twins_; /* EV_BEGIN -> later places it may move to */
    std::map<uint32_t, State> atBegin_;
    std::vector<uint32_t> deferTo_, runHere_;
    std::vector<uint8_t> inPlace_;
    std::vector<Decision> decisions_;
    std::vector<std::pair<uint32_t, uint32_t>> leafCopies_;
    State s_;
    std::string first_;
    uint64_t steps_ = 0, budget_ = 0;
    bool limit_ = false;

    /* A run that fits where it is with the first len elements of its pool
    ** built fits there with more of it built too (an earlier occurrence
    ** is then only longer to match), so a run met again is not searched
    ** again: for each run, the least length at which it fitted. */
    std::unordered_map<uint64_t, uint32_t> fitted_[POOL_KINDS];
    static uint64_t RunKey(const LayoutEvent& e) { return (uint64_t(e.index) << 16) | e.count; }
    bool Fits(const LayoutEvent& e) const {
        auto it = fitted_[e.pool].find(RunKey(e));
        return it != fitted_[e.pool].end() && it->second <= s_.len[e.pool];
    }
    void Fitted(const LayoutEvent& e) {
        auto ins = fitted_[e.pool].insert({RunKey(e), s_.len[e.pool]});
        if (!ins.second && ins.first->second > s_.len[e.pool]) ins.first->second = s_.len[e.pool];
    }

    uint32_t Store(const LayoutEvent& e, uint32_t len) const {
        switch (e.pool) {
        case POOL_INT16: return search_.int16s.Store(len, e.index, e.count);
        case POOL_INT32: return search_.int32s.Store(len, e.index, e.count);
        default: return search_.bytes.Store(len, e.index, e.count);
        }
    }

    /* For each movable group, the later places it may be laid out at: for
    ** an owner met in place, the copies of it; for a case target, the cases
    ** naming it.  A copy that a description names must be the owner, so the
    ** owner moves there from the start. */
    void Twins(const std::vector<uint8_t>& named, bool force) {
        std::map<uint64_t, std::vector<uint32_t>> visits, refs;
        for (size_t i = 0; i < ev_.size(); ++i) {
            const uint32_t at = static_cast<uint32_t>(i);
            if (ev_[i].kind == EV_VISIT) visits[Words(img_.nodes[ev_[i].node])].push_back(at);
            if (ev_[i].kind == EV_TREF) refs[ev_[i].node].push_back(at);
        }
        for (size_t b = 0; b < ev_.size(); ++b) {
            const LayoutEvent& e = ev_[b];
            if (e.kind != EV_BEGIN || !e.movable) continue;
            const bool target = e.count != kNoNode;
            const auto& by = target ? refs : visits;
            auto it = by.find(target ? e.node : Words(img_.nodes[e.node]));
            if (it == by.end()) continue;
            std::vector<uint32_t> places;
            for (uint32_t v : it->second)
                if (v > e.index) places.push_back(v);
            for (uint32_t v : places) {
                if (target || !force || !named[ev_[v].node]) continue;
                deferTo_[b] = v; /* forced: the named copy lays the block out */
                runHere_[v] = static_cast<uint32_t>(b);
                places.clear();
                break;
            }
            if (!places.empty()) twins_[static_cast<uint32_t>(b)] = places;
        }
    }

    void Charge(uint64_t n) {
        steps_ += n;
        if (steps_ > budget_) limit_ = true;
    }

    /* Whether event a (a group or def) is the one numbered next. */
    bool Numbered(uint32_t a) {
        if (s_.nextAlloc >= allocs_.size() || allocs_[s_.nextAlloc] != a) return false;
        ++s_.nextAlloc;
        return true;
    }

    /* A group's EV_BEGIN: skipped where the group moved to a later place,
    ** else entered where it is numbered next (or moved on too). */
    bool Begin(uint32_t i) {
        if (deferTo_[i] != kNoNode) {
            s_.cursor = ev_[i].index + 1;
            return true;
        }
        if (twins_.count(i) && !inPlace_[i]) {
            Charge(s_.stack.size() + s_.pending.size());
            atBegin_[i] = s_;
        }
        if (!Numbered(i)) return MoveToo(i);
        s_.stack.push_back({i, kNoNode});
        ++s_.cursor;
        return true;
    }

    /* A run: stored where the image has it, else mended. */
    bool Op(uint32_t i) {
        const LayoutEvent& e = ev_[i];
        const uint32_t at = Fits(e) ? e.index : Store(e, s_.len[e.pool]);
        if (at == e.index) {
            Fitted(e);
            s_.len[e.pool] = std::max(s_.len[e.pool], e.index + e.count);
            if (e.resolves) Resolve(e);
            ++s_.cursor;
            return true;
        }
        Note(i, at);
        return Mend(i);
    }

    /* Runs the events from the state to the end; false where the reading
    ** fails and cannot be mended there (or past the work bound). */
    bool Execute() {
        for (;;) {
            Charge(1);
            if (limit_) return false;
            if (s_.cursor == ev_.size()) {
                if (!s_.pending.empty()) {
                    const uint32_t e = s_.pending.begin()->second.front();
                    Note(e, Store(ev_[e], s_.len[ev_[e].pool]));
                    return false;
                }
                return s_.nextAlloc == allocs_.size(); /* a moved group never laid out */
            }
            const uint32_t i = s_.cursor;
            const LayoutEvent& e = ev_[i];
            switch (e.kind) {
            case EV_BEGIN:
                if (!Begin(i)) return false;
                break;
            case EV_END: {
                const Frame f = s_.stack.back();
                s_.stack.pop_back();
                s_.cursor = f.returnTo != kNoNode ? f.returnTo : i + 1;
                break;
            }
            case EV_VISIT:
            case EV_TREF:
                if (runHere_[i] == kNoNode) {
                    ++s_.cursor;
                    break;
                }
                if (!Numbered(runHere_[i])) return false;
                s_.stack.push_back({runHere_[i], i + 1});
                s_.cursor = runHere_[i] + 1;
                break;
            case EV_ALLOC:
                if (!Numbered(i)) return false;
                ++s_.cursor;
                break;
            case EV_OP:
                if (!Op(i)) return false;
                break;
            }
        }
    }

    /* A stored leaf run answers the equal leaves left to it. */
    void Resolve(const LayoutEvent& e) {
        auto it = s_.pending.find(Words(img_.nodes[e.node]));
        if (it == s_.pending.end()) return;
        leafCopies_.resize(s_.copies);
        for (uint32_t w : it->second) leafCopies_.push_back({ev_[w].node, e.node});
        s_.copies = leafCopies_.size();
        s_.pending.erase(it);
    }

    void Note(uint32_t i, uint32_t at) {
        if (!first_.empty()) return;
        const LayoutEvent& e = ev_[i];
        const bool range = NodeKindOf(img_.nodes[e.node]) == NODE_RANGE_CASE;
        first_ = Fmt("node %u: %s at %u..%u of the %s; the compiler stores %s at %u, the first "
                     "place it fits",
                     e.node, range ? "its range pair" : "its run", e.index, e.index + e.count,
                     kPoolNames[e.pool], range ? "that pair" : "an equal run", at);
    }

    /* Whether event z is still to come from the current state. */
    bool Ahead(uint32_t z) const {
        uint32_t from = s_.cursor;
        for (size_t k = s_.stack.size(); k-- > 0;) {
            const Frame& f = s_.stack[k];
            if (f.returnTo == kNoNode) continue;
            if (z > from && z <= ev_[f.begin].index) return true;
            from = f.returnTo - 1;
        }
        return z > from;
    }

    void Apply(const Decision& d) {
        const uint32_t v = d.places[d.option];
        deferTo_[d.begin] = v;
        runHere_[v] = d.begin;
    }
    void Unapply(const Decision& d) {
        if (d.option < d.places.size()) runHere_[d.places[d.option]] = kNoNode;
        deferTo_[d.begin] = kNoNode;
        inPlace_[d.begin] = 0;
    }

    /* A choice for the group at event b, from state at: its later places
    ** still ahead, then its own place. */
    void Decide(uint32_t b, const State& at) {
        Decision d{b, 0, {}, at};
        s_ = at;
        for (uint32_t v : twins_[b])
            if (Ahead(v)) d.places.push_back(v);
        if (d.places.empty())
            inPlace_[b] = 1;
        else
            Apply(d);
        decisions_.push_back(d);
    }

    /* At run i that does not fit: move the outermost group around it that
    ** may still move, else leave a movable leaf to a later equal one. */
    bool Mend(uint32_t i) {
        for (const Frame& f : s_.stack) {
            if (f.returnTo != kNoNode || inPlace_[f.begin] || !twins_.count(f.begin)) continue;
            Decide(f.begin, atBegin_[f.begin]);
            return true;
        }
        const LayoutEvent& e = ev_[i];
        if (e.movable) {
            Charge(s_.pending.size());
            s_.pending[Words(img_.nodes[e.node])].push_back(i);
            ++s_.cursor;
            return true;
        }
        return false;
    }

    /* Group b is met while a group numbered before it waits for its place:
    ** b moves to a later place too, if it may. */
    bool MoveToo(uint32_t b) {
        if (inPlace_[b] || !twins_.count(b)) return false;
        Decide(b, s_);
        return !inPlace_[b];
    }

    /* The last choice that has another option takes it. */
    bool Backtrack() {
        while (!decisions_.empty() && !limit_) {
            Decision& d = decisions_.back();
            Unapply(d);
            s_ = d.at;
            Charge(s_.stack.size() + s_.pending.size());
            if (d.option < d.places.size())
                ++d.option;
            else
                d.option = d.places.size() + 1;
            if (d.option < d.places.size()) {
                Apply(d);
                return true;
            }
            if (d.option == d.places.size()) {
                inPlace_[d.begin] = 1;
                return true;
            }
            decisions_.pop_back();
        }
        return false;
    }
};

} // namespace dsl
} // namespace zel

#endif
