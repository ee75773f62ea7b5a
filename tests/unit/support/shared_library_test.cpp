/*
 * Loads a library by name at run time and calls a function found in it, then checks that a missing
 * symbol or library comes back as an error value naming it.
 */
#include "support/shared_library.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace orvane {
namespace {

TEST(SharedLibrary, FindsAFunctionAndNamesWhatIsMissing) {
    auto zlib = SharedLibrary::open("libz.so.1");
    ASSERT_TRUE(zlib.has_value()) << zlib.error().message;
    auto version = zlib->function<decltype(&zlibVersion)>("zlibVersion");
    ASSERT_TRUE(version.has_value());
    // The test also calls zlib directly, which gives the looked-up pointer a known answer to
    // match.
    EXPECT_STREQ((*version)(), zlibVersion());

    auto absent = zlib->function<decltype(&zlibVersion)>("no_such_function");
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error().message, "cannot load libz.so.1: it has no no_such_function");

    auto missing = SharedLibrary::open("libnot-installed-anywhere.so.7");
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().message.starts_with("cannot load libnot-installed-anywhere.so.7: "))
        << missing.error().message;
}

} // namespace
} // namespace orvane
