/*
 * Opens a shared library through the dynamic loader and finds its functions by name, turning
 * failures into exceptions. A constructed object has a non-null handle, which Symbol relies on.
 */
#include "transport/NativeLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace transport {

namespace {

std::string LastError() {
    // dlerror returns null when no error is pending, and a std::string must not be built from
    // null.
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown error");
}

} // namespace

// fileName_ reads name_, so name_ must stay declared first.
NativeLibrary::NativeLibrary(std::string name) : name_(std::move(name)), fileName_("lib" + name_ + ".so") {
    handle_ = dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw corelib::Exception(corelib::Format("unable to load native library \"{0}\" ({1}): {2}", name_,
                                                 fileName_, LastError()));
    }
}

void* NativeLibrary::Symbol(const char* entry) const {
    dlerror();
    void* address = dlsym(handle_, entry);
    if (address == nullptr) {
        throw corelib::Exception(corelib::Format("entry point \"{0}\" not found in native library \"{1}\" ({2})",
                                                 entry, name_, fileName_));
    }
    return address;
}

} // namespace transport
