/*
** run_search.h - where the compiler stored a run, asked of a pool that is
** already whole (the layout check replays the pools with it).
*/
#ifndef ZELDB_TOOLS_DSL_RUN_SEARCH_H
#define ZELDB_TOOLS_DSL_RUN_SEARCH_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/dsl/check.h"
#include "tools/dsl/pool_runs.h"

namespace zel {
namespace dsl {

/*
** Where the compiler stores a run (pool_runs.h: AddRun), asked of a pool
** that is already whole: of the image's pool, the compiler had built only
** the first len elements when it stored the run found at idx.  Positions
** are chained by their first element and by their first `width` elements,
** as RunIndex chains them, so that finding the first earlier occurrence
** costs what the compiler's own search costs.
*/
template <class T>
class RunSearch {
public:
    RunSearch(const T* pool, uint32_t size, unsigned width) : p_(pool), n_(size), width_(width) {
        Index(1, &one_);
        Index(width_, &wide_);
    }

    /* AddRun's position for the run pool[idx, idx+k) given the pool's
    ** first len elements: its first full occurrence there, else the
    ** earliest start from which the pool's end begins the run. */
    uint32_t Store(uint32_t len, uint32_t idx, uint32_t k) const {
        if (k == 0) return 0;
        const T* run = p_ + idx;
        const uint32_t limit = std::min(idx, len + 1 > k ? len - k + 1 : 0);
        if (limit > 0) {
            const uint32_t full = FirstFull(run, k, limit);
            if (full != kNoNode) return full;
        }
        if (uint64_t(idx) + k <= len) return idx;
        return len - dsl::TailThatBeginsRun(p_, len, run, k, &border_);
    }

private:
    struct Chains {
        uint32_t mask = 0;
        std::vector<uint32_t> head, count, next; /* per bucket, per bucket, per position */
    };
    const T* p_;
    uint32_t n_;
    unsigned width_;
    Chains one_, wide_;
    mutable std::vector<uint32_t> border_;

    static uint64_t Key(const T* p, unsigned w) {
        uint64_t key = 0;
        for (unsigned i = 0; i < w; ++i)
            key = key * UINT64_C(0x100000001B3) + static_cast<uint64_t>(p[i]);
        return key;
    }
    static uint32_t Bucket(const Chains& c, uint64_t key) {
        return static_cast<uint32_t>((key * UINT64_C(0x9E3779B97F4A7C15)) >> 32) & c.mask;
    }
    /* About four positions a bucket: the chains stay short, and the
    ** buckets cost a fraction of the positions' own links (a bucket per
    ** position made the index some 40 bytes for each byte of the pool, the
    ** peak of checking a large description). */
    void Index(unsigned w, Chains* c) {
        const uint32_t positions = n_ >= w ? n_ - w + 1 : 0;
        uint32_t buckets = 1024;
        while (buckets < positions / 4) buckets *= 2;
        c->mask = buckets - 1;
        c->head.assign(buckets, kNoNode);
        c->count.assign(buckets, 0);
        c->next.assign(positions, kNoNode);
        for (uint32_t q = positions; q-- > 0;) { /* chains in ascending order */
            const uint32_t b = Bucket(*c, Key(p_ + q, w));
            c->next[q] = c->head[b];
            c->head[b] = q;
            ++c->count[b];
        }
    }
    bool Equal(uint32_t p, const T* run, uint32_t k) const {
        for (uint32_t i = 0; i < k; ++i)
            if (p_[p + i] != run[i]) return false;
        return true;
    }
    /* The first p < limit where the whole run occurs, or kNoNode: through
    ** the chain of its rarest group of width_ elements (of its first
    ** element for a shorter run). */
    uint32_t FirstFull(const T* run, uint32_t k, uint32_t limit) const {
        const Chains& c = k >= width_ ? wide_ : one_;
        const unsigned w = k >= width_ ? width_ : 1;
        uint32_t offset = 0, bucket = Bucket(c, Key(run, w));
        /* a group that occurs once occurs only in this run: nothing earlier */
        for (uint32_t j = 1; k >= width_ && j + width_ <= k && c.count[bucket] > 1; ++j) {
            const uint32_t b = Bucket(c, Key(run + j, w));
            if (c.count[b] < c.count[bucket]) {
                bucket = b;
                offset = j;
            }
        }
        for (uint32_t q = c.head[bucket]; q != kNoNode; q = c.next[q]) {
            if (q < offset) continue;
            const uint32_t p = q - offset;
            if (p >= limit) break;
            if (Equal(p, run, k)) return p;
        }
        return kNoNode;
    }
};

} // namespace dsl
} // namespace zel

#endif
