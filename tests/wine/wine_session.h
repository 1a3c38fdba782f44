// What the bridge's end-to-end tests stand on: Wine with a fresh prefix in a temporary folder, made
// once per run and settled, served by one wine server kept alive for the whole run and ended at its
// end; and DMXControl's windows as the Windows program dmxc-standin.exe under it, whose report lines
// are collected as they come.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/wine_windows.h"

namespace wine_test {

inline double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits up to ms for the process to end; whether it did (its wait status in *status).
inline bool waitEnded(pid_t pid, int ms, int* status = nullptr) {
    const double until = steadyMs() + ms;
    int st = 0;
    for (;;) {
        if (::waitpid(pid, &st, WNOHANG) == pid) {
            if (status) *status = st;
            return true;
        }
        if (steadyMs() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended (status " + std::to_string(status) + ")";
}

// The last maxChars characters of a file ("" when there is none).
inline std::string fileTail(const std::string& path, std::size_t maxChars = 6000) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    if (text.size() > maxChars) text = "[...]" + text.substr(text.size() - maxChars);
    return text;
}

// Starts command with its standard error appended to log (and its standard output too when
// `output`: nobody reads it), so that Wine's own errors can be shown when something fails.
inline platform::PipedProcess startLogged(const std::vector<std::string>& command, const std::string& log, bool output,
                                         const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    std::vector<std::string> args{"/bin/sh", "-c", output ? "exec \"$@\" >>\"$0\" 2>&1" : "exec \"$@\" 2>>\"$0\"", log};
    args.insert(args.end(), command.begin(), command.end());
    return platform::startPiped(args, environment);
}

class Session {
public:
    static Session& get() {
        static Session s;
        return s;
    }
    // Why the tests cannot run here; "" when they can.
    const std::string& skip() const { return skip_; }
    const std::string& wine() const { return wine_; }
    std::string exe(const std::string& name) const { return std::string(KORVELLA_WIN32_BIN) + "/" + name; }
    // Where a program of the session writes what it says on its standard error.
    std::string log(const std::string& name) const { return folder_.empty() ? "/dev/null" : folder_ + "/" + name; }
    // wineserver -w: waits until the current prefix's server has ended (and written the registry
    // files).
    bool waitServer() const { return server("-w", 60000); }
    // wineserver -k: every Wine program of the current prefix ends, as when a user cures a stuck
    // one. The session's own prefix gets its kept-alive server back at once, so that the next
    // program does not meet a server that is shutting down.
    bool killServer() const {
        const char* current = std::getenv("WINEPREFIX");
        const bool killed = server("-k");
        if (current && current == prefix()) keepServer();
        return killed;
    }
    // Runs wineserver with `how` for the current prefix (for `prefix` when one is given), and
    // waits up to ms for it to end.
    bool server(const char* how, int ms = 10000, const std::string& prefix = "") const {
        if (server_.empty()) return false;
        std::vector<std::pair<std::string, std::string>> env;
        if (!prefix.empty()) env.emplace_back("WINEPREFIX", prefix);
        const auto p = startLogged({server_, how}, log("wineserver.log"), true, env);
        if (p.pid <= 0) return false;
        ::close(p.in);
        ::close(p.out);
        if (waitEnded(p.pid, ms)) return true;
        ::kill(p.pid, SIGKILL);
        ::waitpid(p.pid, nullptr, 0);
        return false;
    }

    ~Session() {
        if (folder_.empty()) return;
        server("-k", 10000, prefix());
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

private:
    Session() {
        // A Wine program that has ended closes its input under us: a write to it fails, nothing more.
        ::signal(SIGPIPE, SIG_IGN);
        make();
        // ctest takes the run as skipped only on this line: one test that skips (the 32-bit
        // ones where Wine's 32-bit part is missing) does not hide the others.
        if (!skip_.empty()) std::printf("the bridge under Wine cannot be tested here: %s\n", skip_.c_str());
    }
    std::string prefix() const { return folder_ + "/prefix"; }
    // One server for the whole run: a Wine program started while the server shuts down for lack
    // of programs stalls some ten seconds. It ends by itself five minutes after the last program
    // where the run is killed before it can end it.
    void keepServer() const { server("-p300", 10000, prefix()); }
    void make() {
        wine_ = platform::WineWindows::findWine();
        if (wine_.empty()) {
            skip_ = "wine64 is not installed";
            return;
        }
        for (const char* name : {"korvella-relay.exe", "dmxc-standin.exe"}) {
            if (!std::filesystem::exists(exe(name))) {
                skip_ = exe(name) + " was not built (no x86_64-w64-mingw32-g++)";
                return;
            }
        }
        if (!std::getenv("DISPLAY")) {
            skip_ = "no X display (the tests run under xvfb-run)";
            return;
        }
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvella-wine-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            skip_ = "no temporary folder for the Wine prefix";
            return;
        }
        folder_ = tmpl;
        ::setenv("WINEPREFIX", prefix().c_str(), 1);
        // Wine's errors stay on (they are what explains a failure); its notes on what it has not
        // built yet are many and say nothing about this program.
        ::setenv("WINEDEBUG", "fixme-all", 0);
        ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        const auto dir = std::filesystem::path(wine_).parent_path();
        for (const char* s : {"wineserver", "wineserver64"})
            if (server_.empty() && std::filesystem::exists(dir / s)) server_ = (dir / s).string();
        // The prefix is made once; Wine needs some seconds for that. The test's X server has no
        // window manager, for which Wine would wait seconds on every hide of a window. The prefix
        // has settled when its server has ended (wineboot leaves work to it).
        const double t = steadyMs();
        if (!runWine({"wineboot", "-i"}) ||
            !runWine({"reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f"})) {
            skip_ = wine_ + " cannot make a prefix";
            return;
        }
        if (!waitServer()) std::printf("the new prefix's wine server did not end within 60 s\n");
        keepServer();
        std::printf("wine prefix made and settled in %.1f s\n", (steadyMs() - t) / 1000);
    }

public:
    // Runs a Wine program to its end (wine: the session's loader when empty); whether it ended
    // with status 0. Otherwise says how it ended and what Wine said.
    bool runWine(std::vector<std::string> args, const std::string& wine = "") {
        args.insert(args.begin(), wine.empty() ? wine_ : wine);
        const std::string log = this->log("wine-" + std::to_string(++runs_) + ".log");
        const auto p = startLogged(args, log, true);
        if (p.pid <= 0) return false;
        ::close(p.in);
        ::close(p.out);
        int status = 0;
        std::string how;
        if (!waitEnded(p.pid, 180000, &status)) {
            ::kill(p.pid, SIGKILL);
            ::waitpid(p.pid, nullptr, 0);
            how = "did not end within 180 s";
        } else if (status != 0) {
            how = describeStatus(status);
        }
        if (how.empty()) return true;
        std::printf("wine %s %s; its output and Wine's errors:\n%s\n", args[1].c_str(), how.c_str(), fileTail(log).c_str());
        return false;
    }

private:
    std::string skip_, wine_, server_, folder_;
    int runs_ = 0;
};

// dmxc-standin.exe under Wine. Each report line is kept with the time it arrived here.
class Standin {
public:
    struct Line {
        double at = 0;         // steady ms when it arrived here
        double standinMs = 0;  // the stand-in's own clock
        std::string what;
    };

    // slowMs: each click, read, key and beat takes that long in the stand-in.
    // wine and exe: another loader and build (the 32-bit ones); empty: the session's.
    explicit Standin(int buttons, int slowMs = 0, const std::string& wine = "", const std::string& exe = "dmxc-standin.exe")
        : name_(exe) {
        auto& s = Session::get();
        static int started = 0;
        log_ = s.log("standin-" + std::to_string(++started) + ".log");
        process_ = startLogged({wine.empty() ? s.wine() : wine, s.exe(exe), std::to_string(buttons), "--slow", std::to_string(slowMs)},
                               log_, false);
        if (process_.pid > 0) reader_ = std::thread([this] { read(); });
    }
    ~Standin() {
        quit();
        if (process_.pid > 0 && !waitEnded(process_.pid, 5000)) {
            ::kill(process_.pid, SIGKILL);
            ::waitpid(process_.pid, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (process_.out >= 0) ::close(process_.out);
    }

    // Closes both windows; the program ends.
    void quit() {
        if (process_.in < 0) return;
        [[maybe_unused]] const auto n = ::write(process_.in, "quit\n", 5);
        ::close(process_.in);
        process_.in = -1;
    }
    // For ms the stand-in takes only sent messages; whether it said so within a few seconds.
    bool busy(int ms) {
        const std::size_t from = count();
        const std::string line = "busy " + std::to_string(ms) + "\n";
        if (process_.in < 0 || ::write(process_.in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return false;
        return waitFor("busy", 5000, nullptr, from);
    }
    bool ended(int ms) {
        if (process_.pid <= 0) return true;
        if (!waitEnded(process_.pid, ms, &status_)) return false;
        process_.pid = -1;
        return true;
    }

    // The handle values of the ready line ("kb", "check", "button1", ... , "beat"). Gives up as
    // soon as the stand-in has ended, and says how it ended, what it reported and what it and Wine
    // wrote on its standard error.
    bool waitReady(int ms) {
        const auto isReady = [](const Line& l) { return l.what.rfind("ready ", 0) == 0; };
        const double until = steadyMs() + ms;
        Line ready;
        for (;;) {
            if (waitUntil(isReady, 100, &ready)) break;
            const bool gone = ended(0);
            if (gone && waitUntil(isReady, 500, &ready)) break;  // its last lines were still on their way
            if (!gone && steadyMs() < until) continue;
            const std::string how = !gone      ? "did not open its windows within " + std::to_string(ms) + " ms"
                                    : status_ < 0 ? std::string("could not be started")
                                                  : describeStatus(status_);
            std::string reported;
            for (const auto& t : texts()) reported += "\n  " + t;
            std::printf("%s %s; it reported:%s\nits standard error and Wine's errors:\n%s\n", name_.c_str(), how.c_str(),
                        reported.empty() ? " nothing" : reported.c_str(), fileTail(log_).c_str());
            std::fflush(stdout);
            return false;
        }
        std::istringstream in(ready.what.substr(6));
        for (std::string kv; in >> kv;) {
            const auto eq = kv.find('=');
            handles_[kv.substr(0, eq)] = std::stoi(kv.substr(eq + 1));
        }
        return true;
    }
    std::int32_t handle(const std::string& role) const {
        auto it = handles_.find(role);
        return it == handles_.end() ? 0 : it->second;
    }

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The report texts from line index `from` on.
    std::vector<std::string> texts(std::size_t from = 0) const {
        std::vector<std::string> out;
        const auto all = lines();
        for (std::size_t i = from; i < all.size(); ++i) out.push_back(all[i].what);
        return out;
    }
    std::size_t count() const { return lines().size(); }

    bool waitUntil(const std::function<bool(const Line&)>& pred, int ms, Line* found = nullptr, std::size_t from = 0) const {
        std::unique_lock lock(mutex_);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::size_t seen = from;
        for (;;) {
            for (; seen < lines_.size(); ++seen) {
                if (pred(lines_[seen])) {
                    if (found) *found = lines_[seen];
                    return true;
                }
            }
            if (cv_.wait_until(lock, until) == std::cv_status::timeout && seen == lines_.size()) return false;
        }
    }
    bool waitFor(const std::string& what, int ms, Line* found = nullptr, std::size_t from = 0) const {
        return waitUntil([&](const Line& l) { return l.what == what; }, ms, found, from);
    }

private:
    void read() {
        std::string partial;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(process_.out, buffer, sizeof buffer);
            if (n <= 0) break;
            partial.append(buffer, static_cast<std::size_t>(n));
            std::size_t eol;
            while ((eol = partial.find('\n')) != std::string::npos) {
                std::string text = partial.substr(0, eol);
                partial.erase(0, eol + 1);
                if (!text.empty() && text.back() == '\r') text.pop_back();
                const auto space = text.find(' ');
                Line line{steadyMs(), std::atof(text.substr(0, space).c_str()),
                          space == std::string::npos ? "" : text.substr(space + 1)};
                std::lock_guard lock(mutex_);
                lines_.push_back(std::move(line));
                cv_.notify_all();
            }
        }
    }

    std::string name_, log_;
    platform::PipedProcess process_;
    int status_ = -1;  // how it ended, once reaped
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<Line> lines_;
    std::map<std::string, std::int32_t> handles_;
};

}  // namespace wine_test
