/*
** pool_runs.h - where the compiler stores a run of values in a pool.
**
** A run is stored at the first position where it already occurs in the
** pool, or where it can start at the pool's end (only the missing tail is
** appended), so an equal run always gets the same position.  AddRun is the
** plain definition of that rule; RunIndex gives the same answer for every
** pool and run while keeping the pool indexed, so that storing a run costs
** time that does not grow with the pool (the compiler's choice).
*/
#ifndef ZELDB_TOOLS_DSL_POOL_RUNS_H
#define ZELDB_TOOLS_DSL_POOL_RUNS_H

#include <cstdint>
#include <vector>

namespace zel {
namespace dsl {

/* The longest proper beginning of run[0..len) that ends pool[0..n): the
** run's prefix function (kept in *pf, to spare allocations) matched over
** the pool's last len - 1 elements. */
template <class T>
uint32_t TailThatBeginsRun(const T* pool, size_t n, const T* run, size_t len,
                           std::vector<uint32_t>* pf) {
    pf->assign(len, 0);
    for (size_t i = 1; i < len; ++i) {
        uint32_t k = (*pf)[i - 1];
        while (k && run[i] != run[k]) k = (*pf)[k - 1];
        (*pf)[i] = k + (run[i] == run[k] ? 1 : 0);
    }
    uint32_t k = 0;
    for (size_t i = n > len - 1 ? n - (len - 1) : 0; i < n; ++i) {
        while (k && pool[i] != run[k]) k = (*pf)[k - 1];
        if (pool[i] == run[k]) ++k;
    }
    return k;
}

/* First position where run occurs in pool or can start at the pool's end;
** appends the missing tail.  The plain search, kept as the definition that
** RunIndex answers the same as. */
template <class T>
uint32_t AddRun(std::vector<T>* pool, const std::vector<T>& run) {
    const size_t n = pool->size();
    for (size_t p = 0; p <= n; ++p) {
        size_t k = 0;
        while (k < run.size() && p + k < n && (*pool)[p + k] == run[k]) ++k;
        if (k == run.size() || p + k == n) {
            pool->insert(pool->end(), run.begin() + static_cast<long>(k), run.end());
            return static_cast<uint32_t>(p);
        }
    }
    return static_cast<uint32_t>(n); /* not reached */
}

/* AddRun's answer in time that does not grow with the pool: every position
** of the pool is indexed by the element there and by the group of K
** elements starting there (hash chains in position order, as a compressor
** keeps them).  A run of K or more elements is looked for through the
** rarest of its K-groups, a shorter one through its first element; the
** candidates are tried from the earliest, so the first that matches whole
** is AddRun's full occurrence.  Failing one, the longest tail of the pool
** that begins the run is found with the run's prefix function, which is
** AddRun's earliest overlapping start.  Only the pool's owner appends to
** it, through Add. */
template <class T, unsigned K>
class RunIndex {
public:
    uint32_t Add(std::vector<T>* pool, const std::vector<T>& run) {
        const size_t n = pool->size(), len = run.size();
        if (len == 0) return 0;
        Update(*pool);
        int64_t found = -1;
        if (len >= K) {
            /* the rarest K-group of the run and its offset */
            size_t best = 0;
            uint32_t bestCount = UINT32_MAX;
            for (size_t j = 0; j + K <= len && bestCount; ++j) {
                const uint32_t c = wide_.slots[wide_.Bucket(Key(run.data() + j, K))].count;
                if (c < bestCount) {
                    bestCount = c;
                    best = j;
                }
            }
            if (bestCount) found = Search(*pool, run, wide_, Key(run.data() + best, K), best);
        } else {
            found = Search(*pool, run, single_, Key(run.data(), 1), 0);
        }
        if (found >= 0) return static_cast<uint32_t>(found);
        /* the longest k < len with pool[n-k..n) == run[0..k) */
        const size_t k = TailThatBeginsRun(pool->data(), n, run.data(), len, &prefix_);
        pool->insert(pool->end(), run.begin() + static_cast<long>(k), run.end());
        return static_cast<uint32_t>(n - k);
    }

private:
    struct Chains {
        unsigned width = 1;
        uint32_t mask = 0;
        struct Slot {
            uint32_t head = UINT32_MAX, tail = UINT32_MAX, count = 0; /* UINT32_MAX: none */
        };
        std::vector<Slot> slots;    /* per bucket, together: one cache line per insert */
        std::vector<uint32_t> next; /* per position: the next later one */
        bool direct = false;        /* one bucket per element value (bytes, 16-bit) */
        uint32_t Bucket(uint64_t key) const {
            if (direct) return static_cast<uint32_t>(key) & mask;
            return static_cast<uint32_t>((key * UINT64_C(0x9E3779B97F4A7C15)) >> 32) & mask;
        }
        void Insert(uint32_t bucket, uint32_t pos) {
            next.push_back(UINT32_MAX);
            Slot& b = slots[bucket];
            if (b.head == UINT32_MAX)
                b.head = pos;
            else
                next[b.tail] = pos;
            b.tail = pos;
            ++b.count;
        }
    };
    Chains single_, wide_;
    std::vector<uint32_t> prefix_; /* the run's prefix function, kept to spare allocations */

    /* One bucket per value of an element of at most 16 bits; the shift is
    ** kept within 16 so that it is well formed for every T, on 32-bit hosts
    ** too (where it is not used for wider T). */
    static constexpr size_t kDirectBuckets = size_t(1) << (sizeof(T) <= 2 ? 8 * sizeof(T) : 16);

    static uint64_t Key(const T* p, unsigned width) {
        uint64_t k = 0;
        for (unsigned i = 0; i < width; ++i)
            k = k * UINT64_C(0x100000001B3) + static_cast<uint64_t>(p[i]);
        return k;
    }

    /* Indexes the positions that the pool's new elements complete; the
    ** bucket tables double (and are refilled in position order) as the pool
    ** grows, so that chains stay short. */
    void Update(const std::vector<T>& pool) {
        single_.width = 1;
        single_.direct = sizeof(T) <= 2;
        wide_.width = K;
        for (Chains* c : {&single_, &wide_}) {
            const size_t positions = pool.size() >= c->width ? pool.size() - c->width + 1 : 0;
            size_t buckets = c->slots.size();
            if (buckets == 0 || (positions > buckets && !c->direct)) {
                buckets = c->direct ? kDirectBuckets : buckets ? buckets : 1024;
                while (buckets < positions) buckets *= 2;
                c->mask = static_cast<uint32_t>(buckets - 1);
                c->slots.assign(buckets, typename Chains::Slot());
                c->next.clear();
            }
            for (size_t q = c->next.size(); q < positions; ++q)
                c->Insert(c->Bucket(Key(pool.data() + q, c->width)), static_cast<uint32_t>(q));
        }
    }

    /* The earliest p whose run matches whole, among the positions q of
    ** chain c's bucket for key (p = q - offset); -1 when none does. */
    static int64_t Search(const std::vector<T>& pool, const std::vector<T>& run, const Chains& c,
                          uint64_t key, size_t offset) {
        const size_t n = pool.size(), len = run.size();
        for (uint32_t q = c.slots[c.Bucket(key)].head; q != UINT32_MAX; q = c.next[q]) {
            if (q < offset) continue;
            const size_t p = q - offset;
            if (p + len > n) break; /* later positions end later still */
            size_t i = 0;
            while (i < len && pool[p + i] == run[i]) ++i;
            if (i == len) return static_cast<int64_t>(p);
        }
        return -1;
    }
};

} // namespace dsl
} // namespace zel

#endif
