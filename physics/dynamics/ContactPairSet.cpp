#include "physics/dynamics/ContactPairSet.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace physics {

namespace {

constexpr std::size_t MinimumSlots = 64;

std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

std::uint64_t Bits(const Fixture* fixture) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(fixture)); }

} // namespace

ContactPairSet::Entry ContactPairSet::MakeKey(const Fixture* fixtureA, int indexA, const Fixture* fixtureB,
                                              int indexB) {
    const bool swap = Bits(fixtureB) < Bits(fixtureA) || (fixtureA == fixtureB && indexB < indexA);
    if (swap) {
        std::swap(fixtureA, fixtureB);
        std::swap(indexA, indexB);
    }
    return Entry{fixtureA, fixtureB, indexA, indexB};
}

std::size_t ContactPairSet::Home(const Entry& key) const {
    const std::uint64_t indices =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.IndexLow)) << 32) |
        static_cast<std::uint32_t>(key.IndexHigh);
    const std::uint64_t hash = Mix(Bits(key.FixtureLow) ^ Mix(Bits(key.FixtureHigh) ^ Mix(indices)));
    return static_cast<std::size_t>(hash) & (_slots.size() - 1);
}

std::size_t ContactPairSet::Find(const Entry& key) const {
    const std::size_t mask = _slots.size() - 1;
    std::size_t slot = Home(key);
    while (_slots[slot].FixtureLow != nullptr && !(_slots[slot] == key)) slot = (slot + 1) & mask;
    return slot;
}

bool ContactPairSet::Contains(const Fixture* fixtureA, int indexA, const Fixture* fixtureB, int indexB) const {
    if (_count == 0) return false;
    return _slots[Find(MakeKey(fixtureA, indexA, fixtureB, indexB))].FixtureLow != nullptr;
}

void ContactPairSet::Reserve(std::size_t count) {
    if (2 * count <= _slots.size()) return;
    Rehash(std::max(MinimumSlots, std::bit_ceil(2 * count)));
}

void ContactPairSet::Rehash(std::size_t slotCount) {
    std::vector<Entry> old(slotCount);
    old.swap(_slots);
    for (const Entry& entry : old) {
        if (entry.FixtureLow != nullptr) _slots[Find(entry)] = entry;
    }
}

void ContactPairSet::Insert(const Fixture* fixtureA, int indexA, const Fixture* fixtureB, int indexB) noexcept {
    const Entry key = MakeKey(fixtureA, indexA, fixtureB, indexB);
    _slots[Find(key)] = key;
    ++_count;
}

void ContactPairSet::Erase(const Fixture* fixtureA, int indexA, const Fixture* fixtureB, int indexB) noexcept {
    if (_count == 0) return;
    std::size_t hole = Find(MakeKey(fixtureA, indexA, fixtureB, indexB));
    if (_slots[hole].FixtureLow == nullptr) return;
    --_count;
    // Shift back every later entry of the run that may not stay behind the
    // hole: one whose home lies cyclically outside (hole, slot].
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t slot = (hole + 1) & mask; _slots[slot].FixtureLow != nullptr; slot = (slot + 1) & mask) {
        const std::size_t home = Home(_slots[slot]);
        const bool stays = hole <= slot ? (hole < home && home <= slot) : (hole < home || home <= slot);
        if (stays) continue;
        _slots[hole] = _slots[slot];
        hole = slot;
    }
    _slots[hole] = Entry{};
}

void ContactPairSet::Clear() noexcept {
    for (Entry& entry : _slots) entry = Entry{};
    _count = 0;
}

} // namespace physics
