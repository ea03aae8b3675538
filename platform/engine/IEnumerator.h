#pragma once
// Something that is advanced once a frame until it reports false (waiting
// routines of the game code wait on such objects).

namespace engine {

class IEnumerator {
public:
    virtual ~IEnumerator() = default;
    virtual bool MoveNext() = 0;
    virtual const void* Current() const = 0;
    virtual void Reset() = 0;
};

} // namespace engine
