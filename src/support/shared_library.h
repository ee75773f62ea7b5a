#pragma once

// A shared library opened at run time, for the few that only one rarely used feature
// needs: left out of the program's own dependencies, they cost nothing at start-up.
// Opened once, never closed (its code may be running on any thread).

#include "support/error.h"

#include <string>

namespace orvane {

class SharedLibrary {
  public:
    // Opens `soname` (an error with the loader's text if it cannot be found or loaded).
    static Result<SharedLibrary> open(const char* soname);

    // The address of `name` as a `Function` pointer; an error if the library lacks it.
    template <typename Function>
    Result<Function> function(const char* name) const {
        auto address = lookup(name);
        if (!address)
            return std::unexpected(address.error());
        return reinterpret_cast<Function>(*address);
    }

  private:
    SharedLibrary(void* handle, std::string soname) : m_handle(handle), m_soname(std::move(soname)) {}
    Result<void*> lookup(const char* name) const;

    void* m_handle;
    std::string m_soname;
};

// The table `load` fills from its library, made on the first call and kept for the
// process (function-local statics start once even when threads race); its error likewise.
template <typename Table, Result<Table> (*load)()>
Result<const Table*> loaded_once() {
    static const Result<Table> loaded = load();
    if (!loaded)
        return std::unexpected(loaded.error());
    return &*loaded;
}

} // namespace orvane

// Fills `table.member` with the library's `symbol`, or returns the error from the
// enclosing function. `decltype(&symbol)` keeps the C declaration's exact type.
#define ORVANE_BIND(library, table, member, symbol)                                                          \
    (table).member = TRY((library).function<decltype(&symbol)>(#symbol))
