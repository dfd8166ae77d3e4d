#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tessaly::test {

// The bytes of a file under tests/data (CR LF kept as it is).
inline std::string readTestData(const std::string& relative) {
    std::ifstream in(std::string(TESSALY_TEST_DATA) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing test data " << relative;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Compares a page with its expected file. With TESSALY_WRITE_EXPECTED set, the file is written
// instead (to start a new fixture; look at the diff before committing it).
inline void expectSameAsFile(const std::string& actual, const std::string& relative) {
    if (std::getenv("TESSALY_WRITE_EXPECTED")) {
        std::ofstream(std::string(TESSALY_TEST_DATA) + "/" + relative, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, readTestData(relative)) << "differs from tests/data/" << relative;
}

}  // namespace tessaly::test
