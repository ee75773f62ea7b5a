#pragma once

// A test over one JSON file of the conformance vectors: skipped, saying where it looked,
// when the data is not there.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace orvane::test {

class VectorFileTest : public ::testing::Test {
  protected:
    explicit VectorFileTest(const char* path) : m_path(path) {}

    void SetUp() override {
        if (!std::filesystem::exists(m_path))
            GTEST_SKIP() << "conformance data not found at " << m_path;
        std::ifstream in(m_path);
        m_data = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(m_data.is_discarded()) << "cannot parse " << m_path;
    }

    const char* m_path;
    nlohmann::json m_data;
};

} // namespace orvane::test
