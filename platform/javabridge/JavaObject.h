#pragma once
// An object of the in-process Java side: a class name and instance methods by
// name. Values cross as std::any; objects as std::shared_ptr<JavaObject>.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace javabridge {

using Arguments = std::vector<std::any>;
using JavaMethod = std::function<std::any(const Arguments& args)>;

class JavaObject {
public:
    explicit JavaObject(std::string className) : className_(std::move(className)) {}

    const std::string& ClassName() const { return className_; }
    void DefineMethod(const std::string& name, JavaMethod method) { methods_[name] = std::move(method); }

    // JavaException when the object has no such method.
    std::any Call(const std::string& method, const Arguments& args = {}) const;
    template <class R>
    R Call(const std::string& method, const Arguments& args = {}) const {
        return Cast<R>(Call(method, args), method);
    }

    template <class R>
    static R Cast(const std::any& value, const std::string& what) {
        if (const R* result = std::any_cast<R>(&value)) return *result;
        ThrowBadResult(what);
        return R();
    }

private:
    [[noreturn]] static void ThrowBadResult(const std::string& what);

    std::string className_;
    std::map<std::string, JavaMethod, std::less<>> methods_;
};

} // namespace javabridge
