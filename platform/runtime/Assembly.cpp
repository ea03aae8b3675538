/*
 * Turns the bytes of a shared library into a registered module whose types can be looked up and
 * instantiated by name. Load checks the image, stages it in an in-memory file, opens that with the
 * dynamic loader and calls the module's entry, which describes its types to a Builder. The
 * descriptions are then checked and become Type objects owned by the Assembly. The Assembly joins
 * the process-wide list as the last step, so a load that fails at an earlier point leaves no entry
 * there.
 */
#include "platform/runtime/Assembly.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/corelib/Format.h"
#include "platform/runtime/LoadedAssemblies.h"
#include "platform/runtime/RuntimeExceptions.h"

namespace runtime {

namespace detail {
// Created on first use and never deleted, so no static destructor frees the types at exit while
// something still refers to them. Load appends at the end, which keeps the list in load order.
std::vector<std::unique_ptr<Assembly>>& LoadedAssemblies() {
    static auto* loaded = new std::vector<std::unique_ptr<Assembly>>();
    return *loaded;
}
} // namespace detail

namespace {

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#else
#error "unsupported machine"
#endif

// Compares by subtraction because offset + length could wrap around in 64 bits. With size 100,
// offset 90 and length 20, the offset passes but 20 exceeds the remaining 10, so the range is
// refused.
bool Within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// Only a 64-bit little-endian shared object of this machine, whose segments
// all lie within the bytes, goes to the loader: the loader maps segments
// straight from the file, and a truncated image would fault on first touch.
void CheckImage(std::span<const std::uint8_t> bytes) {
    Elf64_Ehdr header;
    if (bytes.size() < sizeof header) throw BadImageFormatException("The assembly image is too short.");
    // Copied out instead of cast, since the span need not be aligned for the header type; the
    // program headers below are read the same way.
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) throw BadImageFormatException("The bytes are no assembly image.");
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN ||
        header.e_machine != kMachine) {
        throw BadImageFormatException("The assembly image is not made for this machine.");
    }
    const std::uint64_t size = bytes.size();
    // The loop below steps by sizeof(Elf64_Phdr), so the entry size in the file must match it. The
    // count is widened to 64 bits before the multiplication.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
        !Within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr), size)) {
        throw BadImageFormatException("The assembly image is damaged: program headers.");
    }
    for (std::uint16_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof(Elf64_Phdr), sizeof segment);
        // A segment may take more memory than file bytes, the rest being zero-filled, but never
        // less.
        if (!Within(segment.p_offset, segment.p_filesz, size) || segment.p_filesz > segment.p_memsz) {
            throw BadImageFormatException("The assembly image is damaged: a segment lies beyond its end.");
        }
    }
}

// Sole owner of a descriptor: it is closed on every way out of Load, exceptions included, until
// Keep gives up that duty.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Leaves the descriptor open for the life of the process.
    void Keep() { fd_ = -1; }

private:
    int fd_;
};

void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // An interrupted write is retried and a partial one continues from where it stopped. A
        // result of 0 counts as failure, as it would otherwise loop forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw corelib::Exception(corelib::Format("Could not stage the assembly image: {0}", std::strerror(errno)));
        written += static_cast<std::size_t>(n);
    }
}

using RegisterFunction = void (*)(IModuleBuilder&);

} // namespace

// Collects what the module's entry registers. Each definition has its own allocation, so the
// reference AddType returns survives the growth of the vector.
class Assembly::Builder final : public IModuleBuilder {
public:
    void SetName(std::string simpleName) override { name = std::move(simpleName); }
    TypeDefinition& AddType(std::string fullName) override {
        types.push_back(std::make_unique<TypeDefinition>());
        types.back()->FullName = std::move(fullName);
        return *types.back();
    }

    std::string name;
    std::vector<std::unique_ptr<TypeDefinition>> types;
};

// Does not close handle_: when Load throws after the entry has run, the Assembly goes away but the
// module stays mapped.
Assembly::~Assembly() = default;

Assembly* Assembly::Load(std::span<const std::uint8_t> rawAssembly) {
    CheckImage(rawAssembly);
    // The file must be created with MFD_ALLOW_SEALING, or the kernel refuses the seals added
    // below.
    FileDescriptor file(::memfd_create("vireo-assembly", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file.Get() < 0) throw corelib::Exception(corelib::Format("Could not stage the assembly image: {0}", std::strerror(errno)));
    WriteAll(file.Get(), rawAssembly);
    // Sealed: nobody can change the image between the check and the loader.
    ::fcntl(file.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    const std::string path = "/proc/self/fd/" + std::to_string(file.Get());
    // RTLD_NOW resolves the functions at load time, so a missing symbol fails here and not in the
    // middle of a later call. RTLD_LOCAL keeps the module's symbols, among them the entry name
    // that all modules share, out of the lookup for later ones.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        throw BadImageFormatException(corelib::Format("Could not load the assembly: {0}", error ? error : "unknown error"));
    }
    auto entry = reinterpret_cast<RegisterFunction>(::dlsym(handle, VIREO_RUNTIME_MODULE_ENTRY_NAME));
    if (!entry) {
        // Nothing of it ran beyond its constructors: safe to unload.
        ::dlclose(handle);
        throw BadImageFormatException("The assembly image has no module entry " VIREO_RUNTIME_MODULE_ENTRY_NAME ".");
    }

    // From here on the module's code has run and may be referenced: it stays
    // loaded. So does its descriptor: the loader knows a module by its path,
    // and a reused descriptor number would make a later load find this one.
    file.Keep();
    Builder builder;
    entry(builder);
    if (builder.name.empty()) throw BadImageFormatException("The module did not give its name.");

    std::unique_ptr<Assembly> assembly(new Assembly());
    assembly->name_ = std::move(builder.name);
    assembly->handle_ = handle;
    for (auto& definition : builder.types) {
        if (definition->FullName.empty()) throw BadImageFormatException("The module registered a type without a name.");
        // Searches the types accepted so far, so the second of two equal names is the one that
        // fails. Both name checks must come before the definition is moved from.
        if (assembly->GetType(definition->FullName)) {
            throw BadImageFormatException(corelib::Format("The module registered the type {0} twice.", definition->FullName));
        }
        // The type is handed a reference to its Assembly. That is heap-allocated, so its address
        // stays the same when the unique_ptr moves into the list.
        assembly->types_.push_back(std::make_unique<Type>(*assembly, std::move(*definition)));
    }
    Assembly* result = assembly.get();
    detail::LoadedAssemblies().push_back(std::move(assembly));
    return result;
}

const Type* Assembly::GetType(std::string_view fullName) const {
    for (const auto& type : types_) {
        if (type->FullName() == fullName) return type.get();
    }
    return nullptr;
}

std::vector<const Type*> Assembly::GetTypes() const {
    std::vector<const Type*> types;
    for (const auto& type : types_) types.push_back(type.get());
    return types;
}

std::shared_ptr<Instance> Assembly::CreateInstance(std::string_view fullName) const {
    const Type* type = GetType(fullName);
    // Asking for an unknown type is an error here, whereas GetType answers it with nullptr.
    if (!type) throw TypeLoadException(corelib::Format("Could not load type {0} from assembly {1}.", fullName, name_));
    return type->CreateInstance();
}

} // namespace runtime
