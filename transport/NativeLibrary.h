#pragma once
// A shared library loaded by its short name ("kcp" is libkcp.so, looked up
// through the run path). It stays loaded for the life of the process, since
// native code may still call back into callers until exit.
#include <string>

namespace transport {

class NativeLibrary {
public:
    // Throws corelib::Exception naming the library when it cannot be loaded.
    explicit NativeLibrary(std::string name);

    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    // Address of an entry point; throws corelib::Exception naming it and the
    // library when it is missing.
    void* Symbol(const char* entry) const;

    const std::string& Name() const { return name_; }
    const std::string& FileName() const { return fileName_; }

private:
    std::string name_;
    std::string fileName_;
    void* handle_ = nullptr;
};

} // namespace transport
