// The committed pictures are what their generator makes, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the picture generator into a scratch folder, then compares three files there with the
// committed resources. A file that cannot be opened reads as empty here, so the size check has to
// come before the comparison.
std::vector<char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PicturesGenerator, ReproducesTheCommittedFiles) {
    std::string dir = std::string(INVITE_BINARY_DIR) + "/pictures-check";
    std::string command =
        "mkdir -p '" + dir + "' && '" INVITE_BINARY_DIR "/make_pictures' '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"glow_cyan.tga", "spots.tga", "glow_red.tga"}) {
        SCOPED_TRACE(name);
        std::vector<char> made = readAll(dir + "/" + name);
        std::vector<char> committed =
            readAll(std::string(INVITE_SOURCE_DIR) + "/resources/" + name);
        // Fixes the committed size first, so two missing files cannot pass as equal and the
        // comparison covers all 4140 bytes.
        ASSERT_EQ(committed.size(), 4140u);
        EXPECT_TRUE(made == committed);
    }
}

} // namespace
