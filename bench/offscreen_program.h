// For a benchmark of the program's windows: a program folder and a configuration folder of its
// own in a temporary folder (removed at the end), no sound system, and Qt on the offscreen
// platform.
#pragma once
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench {

class OffscreenProgram {
public:
    explicit OffscreenProgram(const char* name) : name_(name) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (name_ + "-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
        dir_ = tmpl;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("KORVELLA_NO_SYSTEM_AUDIO", "1", 1);
        ::setenv("KORVELLA_HOME", (dir_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        argv_[0] = name_.data();
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    ~OffscreenProgram() {
        app_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    OffscreenProgram(const OffscreenProgram&) = delete;
    OffscreenProgram& operator=(const OffscreenProgram&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::string name_;
    std::filesystem::path dir_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app_;
};

}  // namespace bench
