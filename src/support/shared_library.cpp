#include "support/shared_library.h"

#include <dlfcn.h>

namespace orvane {

Result<SharedLibrary> SharedLibrary::open(const char* soname) {
    // The flags of an ordinary link: resolved now (a missing symbol fails here, not in
    // the middle of a download) and kept out of the global namespace.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        return make_error("cannot load " + std::string(soname) + ": " + (reason ? reason : "unknown error"));
    }
    return SharedLibrary(handle, soname);
}

Result<void*> SharedLibrary::lookup(const char* name) const {
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    if (!address)
        return make_error("cannot load " + m_soname + ": it has no " + name);
    return address;
}

} // namespace orvane
