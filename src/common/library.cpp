/*
 * Loads a shared library and looks up its symbols, with one object owning the handle and failures
 * returned as text. Only the pointer to the name is stored, so the name must outlive the object.
 */
#include "common/library.hpp"

#include <dlfcn.h>

#include <string>

namespace common {

common::Result<Library> Library::open(const char* name) {
    // Clears any earlier error, so the text read below belongs to this dlopen.
    dlerror();
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return common::fail(std::string("could not load ") + name + ": " + (why ? why : "unknown error"));
    }
    return Library(name, handle);
}

// The moved-from object is left with null, so the handle is closed once.
Library::Library(Library&& o) noexcept : name_(o.name_), handle_(std::exchange(o.handle_, nullptr)) {}

Library::~Library() {
    if (handle_) dlclose(handle_);
}

common::Result<void*> Library::symbol(const char* symbol) const {
    void* address = handle_ ? dlsym(handle_, symbol) : nullptr;
    if (!address) return common::fail(std::string(name_) + " lacks " + symbol);
    return address;
}

}  // namespace common
