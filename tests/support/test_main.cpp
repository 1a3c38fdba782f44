// Every test program starts here: headless Qt, no system audio devices, and for every test a fresh
// settings, program and cache folder of its own, so tests never touch the user's files or each
// other's, and pass in any order (--gtest_shuffle).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Points XDG_CONFIG_HOME, XDG_CACHE_HOME and KORVELLA_HOME at empty folders under root before each
// test, and removes them after it.
class FoldersPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit FoldersPerTest(std::filesystem::path root) : root_(std::move(root)) {}

    void OnTestStart(const ::testing::TestInfo&) override {
        current_ = root_ / std::to_string(++count_);
        std::error_code ec;
        std::filesystem::create_directories(current_, ec);
        ::setenv("XDG_CONFIG_HOME", (current_ / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (current_ / "cache").c_str(), 1);
        // Pictures of the windows (KORVELLA_SHOT_DIR) show the program folder the run names.
        ::setenv("KORVELLA_HOME", (current_ / "home").c_str(), std::getenv("KORVELLA_SHOT_DIR") ? 0 : 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::error_code ec;
        std::filesystem::remove_all(current_, ec);
    }

private:
    std::filesystem::path root_, current_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KORVELLA_NO_SYSTEM_AUDIO", "1", 0);
    setenv("KORVELLA_TEST_DATA", KORVELLA_TEST_DATA_DIR, 0);
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvella-test-XXXXXX").string();
    const char* dir = mkdtemp(tmpl.data());
    ::testing::InitGoogleTest(&argc, argv);
    if (dir) ::testing::UnitTest::GetInstance()->listeners().Append(new FoldersPerTest(dir));
    const int rc = RUN_ALL_TESTS();
    if (dir) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return rc;
}
