#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace physics {

class Fixture;

// The fixture-child pairs that have a contact, so that a new broad-phase pair
// is told from an existing one in one probe instead of a walk over a body's
// contact edges. Open addressing with linear probing; removal shifts the
// following entries back, so there are no tombstones. Storage grows with the
// number of contacts and never shrinks: a step whose contact count stays
// below its high-water mark allocates nothing. Only membership is asked, never
// an order, so the addresses in the keys cannot reach a result.
class ContactPairSet {
public:
    // Either order of the two children names the same pair.
    bool Contains(const Fixture* fixtureA, int indexA, const Fixture* fixtureB, int indexB) const;
    // Room for count pairs without growing; may allocate, so the caller asks
    // before it makes anything it would have to undo.
    void Reserve(std::size_t count);
    // The pair must be absent and room reserved: never allocates.
    void Insert(const Fixture* fixtureA, int indexA, const Fixture* fixtureB, int indexB) noexcept;
    // Does nothing when the pair is absent.
    void Erase(const Fixture* fixtureA, int indexA, const Fixture* fixtureB, int indexB) noexcept;
    void Clear() noexcept;
    std::size_t Count() const { return _count; }

private:
    struct Entry {
        const Fixture* FixtureLow = nullptr;  // null: a free slot
        const Fixture* FixtureHigh = nullptr;
        std::int32_t IndexLow = 0;
        std::int32_t IndexHigh = 0;
        bool operator==(const Entry&) const = default;
    };

    static Entry MakeKey(const Fixture* fixtureA, int indexA, const Fixture* fixtureB, int indexB);
    std::size_t Home(const Entry& key) const;
    // The slot holding key, or the free slot where it would go.
    std::size_t Find(const Entry& key) const;
    void Rehash(std::size_t slotCount);

    std::vector<Entry> _slots;  // a power of two in length, at most half full
    std::size_t _count = 0;
};

} // namespace physics
