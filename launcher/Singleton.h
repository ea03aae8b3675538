#pragma once
// One process-wide instance of a plain class T (derived from Singleton<T>),
// made with T's parameterless constructor whenever _inst is empty.
#include <memory>

namespace launcher {

template <class T>
class Singleton {
public:
    static T* Instance() {
        if (!_inst) _inst = std::make_unique<T>();
        return _inst.get();
    }

protected:
    Singleton() = default;
    inline static std::unique_ptr<T> _inst;
};

} // namespace launcher
