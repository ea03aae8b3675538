#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace physics {

struct FixtureProxy;

// The pairs of fixture children (named by their proxy records, which live as
// long as their fixtures) that have a contact, so that a new broad-phase pair
// is told from an existing one in one probe instead of a walk over a body's
// contact edges. Open addressing with linear probing; removal shifts the
// following entries back, so there are no tombstones. Storage grows with the
// number of contacts and never shrinks: a step whose contact count stays
// below its high-water mark allocates nothing. Only membership is asked, never
// an order, so the addresses in the keys cannot reach a result.
class ContactPairSet {
public:
    // Either order of the two children names the same pair.
    bool Contains(const FixtureProxy* a, const FixtureProxy* b) const;
    // Starts loading the slot where the pair's probe begins; no effect on any value.
    void Prefetch(const FixtureProxy* a, const FixtureProxy* b) const;
    // Room for count pairs without growing; may allocate, so the caller asks
    // before it makes anything it would have to undo.
    void Reserve(std::size_t count);
    // The pair must be absent and room reserved: never allocates.
    void Insert(const FixtureProxy* a, const FixtureProxy* b) noexcept;
    // Does nothing when the pair is absent.
    void Erase(const FixtureProxy* a, const FixtureProxy* b) noexcept;
    void Clear() noexcept;
    std::size_t Count() const { return _count; }

private:
    struct Entry {
        const FixtureProxy* Low = nullptr;  // null: a free slot
        const FixtureProxy* High = nullptr;
        bool operator==(const Entry&) const = default;
    };

    static Entry MakeKey(const FixtureProxy* a, const FixtureProxy* b);
    std::size_t Home(const Entry& key) const;
    // The slot holding key, or the free slot where it would go.
    std::size_t Find(const Entry& key) const;
    void Rehash(std::size_t slotCount);

    std::vector<Entry> _slots;  // a power of two in length, at most half full
    std::size_t _count = 0;
};

} // namespace physics
