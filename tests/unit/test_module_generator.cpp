// The committed module is what its generator makes, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Rebuilds the module with the generator program and compares it with the committed resource. Both
// sides pass through the same reader, which gives an empty vector for a file it cannot open.
std::vector<char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ModuleGenerator, ReproducesTheCommittedModule) {
    const std::string made = std::string(INVITE_BINARY_DIR) + "/module-check.xm";
    // Without this, output left by an earlier run could stand in for a file the generator did not
    // write.
    std::remove(made.c_str());
    const std::string command = "'" INVITE_BINARY_DIR "/make_module' '" + made + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<char> generated = readAll(made);
    const std::vector<char> committed =
        readAll(std::string(INVITE_SOURCE_DIR) + "/resources/module.xm");
    // Two unreadable files would otherwise compare equal.
    ASSERT_FALSE(committed.empty());
    ASSERT_LE(committed.size(), 65536u);
    EXPECT_EQ(generated.size(), committed.size());
    EXPECT_TRUE(generated == committed);
    std::remove(made.c_str());
}

} // namespace
