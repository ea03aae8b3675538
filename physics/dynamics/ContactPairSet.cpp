/*
 * Finds, adds and removes keys in a flat table of slots. The two addresses are first ordered into
 * one key, which is hashed to a home slot; the probe walks from there to the key or the first free
 * slot. Reserve must make room before Insert, because the walk ends only at a match or a free
 * slot. Lookups and removals test the count first, since a table never reserved has no slots.
 */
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

std::uint64_t Bits(const FixtureProxy* proxy) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(proxy)); }

} // namespace

ContactPairSet::Entry ContactPairSet::MakeKey(const FixtureProxy* a, const FixtureProxy* b) {
    // Compared as integers, since < on unrelated pointers has no specified order.
    return Bits(a) < Bits(b) ? Entry{a, b} : Entry{b, a};
}

std::size_t ContactPairSet::Home(const Entry& key) const {
    const std::uint64_t hash = Mix(Bits(key.Low) ^ Mix(Bits(key.High)));
    return static_cast<std::size_t>(hash) & (_slots.size() - 1);
}

std::size_t ContactPairSet::Find(const Entry& key) const {
    const std::size_t mask = _slots.size() - 1;
    std::size_t slot = Home(key);
    while (_slots[slot].Low != nullptr && !(_slots[slot] == key)) slot = (slot + 1) & mask;
    return slot;
}

bool ContactPairSet::Contains(const FixtureProxy* a, const FixtureProxy* b) const {
    if (_count == 0) return false;
    return _slots[Find(MakeKey(a, b))].Low != nullptr;
}

void ContactPairSet::Prefetch(const FixtureProxy* a, const FixtureProxy* b) const {
    if (_count != 0) __builtin_prefetch(&_slots[Home(MakeKey(a, b))]);
}

void ContactPairSet::Reserve(std::size_t count) {
    if (2 * count <= _slots.size()) return;
    // Asking for 33 pairs needs 66 slots, so 64 grow to 128; 32 pairs still fit.
    Rehash(std::max(MinimumSlots, std::bit_ceil(2 * count)));
}

void ContactPairSet::Rehash(std::size_t slotCount) {
    std::vector<Entry> old(slotCount);
    old.swap(_slots);
    for (const Entry& entry : old) {
        if (entry.Low != nullptr) _slots[Find(entry)] = entry;
    }
}

void ContactPairSet::Insert(const FixtureProxy* a, const FixtureProxy* b) noexcept {
    const Entry key = MakeKey(a, b);
    // A key already present would be stored over itself yet counted twice.
    _slots[Find(key)] = key;
    ++_count;
}

void ContactPairSet::Erase(const FixtureProxy* a, const FixtureProxy* b) noexcept {
    if (_count == 0) return;
    std::size_t hole = Find(MakeKey(a, b));
    if (_slots[hole].Low == nullptr) return;
    --_count;
    // Shift back every later entry of the run that may not stay behind the
    // hole: one whose home lies cyclically outside (hole, slot].
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t slot = (hole + 1) & mask; _slots[slot].Low != nullptr; slot = (slot + 1) & mask) {
        const std::size_t home = Home(_slots[slot]);
        // With 64 slots and the hole at 62, an entry in slot 1 stays if its home is 63 but moves
        // if it is 62, as its probe would stop at the hole.
        const bool stays = hole <= slot ? (hole < home && home <= slot) : (hole < home || home <= slot);
        if (stays) continue;
        _slots[hole] = _slots[slot];
        hole = slot;
    }
    _slots[hole] = Entry{};
}

void ContactPairSet::Clear() noexcept {
    // The table keeps its length, so refilling it to the same size allocates nothing.
    for (Entry& entry : _slots) entry = Entry{};
    _count = 0;
}

} // namespace physics
