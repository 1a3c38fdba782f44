// Live input on the real clock through a private PipeWire session and a private PulseAudio: the
// default device is device 0, a server that is killed or a session manager that restarts is one
// notice and capture resumes by itself, a "Start" pressed before the server captures once it is
// there, closing while the server hangs is bounded, and the real capture path counts the kicks of
// a generated track like korvella-sim does on the same file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "korvella/track.h"
#include "korvella/windows.h"
#include "platform/audio/wave.h"
#include "platform/audio/wave_file.h"
#include "support/audio_fixture.h"
#include "wavorix/state.h"

extern char** environ;

// ALSA's plugins load codec libraries (libavcodec for its lavrate plugin, and behind it x264)
// whose start-up allocations become unreachable when PortAudio is restarted and ALSA lets them
// go, and PipeWire's ALSA plugin calls pw_init on every open (its domain and allocator strings
// are never freed): not ours to report. Matching them needs the whole allocation stack.
extern "C" const char* __lsan_default_suppressions() { return "leak:snd_dlopen\nleak:snd_pcm_open\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

namespace fs = std::filesystem;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        if (::access((rest.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs argv with the test's environment; its pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::string& output = "/dev/null", bool append = false) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A sound server of the test's own, PipeWire (pipewire, WirePlumber and pipewire-pulse, with a
// D-Bus of its own) or PulseAudio: its runtime folder, home and D-Bus in a temporary folder (the
// test process points XDG_RUNTIME_DIR, PULSE_SERVER and DBUS_SESSION_BUS_ADDRESS there, so nothing
// reaches a desktop's server), a null sink "show" at 48 kHz whose monitor is the default source.
enum class Server { PipeWire, PulseAudio };

std::string nameOf(Server s) { return s == Server::PipeWire ? "PipeWire" : "PulseAudio"; }

class SoundServer {
public:
    SoundServer(Server kind, const fs::path& folder) : kind_(kind), folder_(folder), runtime_(folder / "run") {
        fs::create_directories(runtime_);
        fs::create_directories(folder_ / "home");
        ::chmod(runtime_.c_str(), 0700);
        std::ofstream(folder_ / "server.pa") << "load-module module-native-protocol-unix auth-anonymous=1\n"
                                                "load-module module-null-sink sink_name=show rate=48000 channels=2\n"
                                                "set-default-sink show\n"
                                                "set-default-source show.monitor\n";
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + socket()).c_str(), 1);
        ::setenv("PULSE_COOKIE", (folder_ / "cookie").c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (runtime_ / "bus").string()).c_str(), 1);
        ::unsetenv("PULSE_SOURCE");
        ::unsetenv("PIPEWIRE_NODE");
        ::unsetenv("PIPEWIRE_REMOTE");
    }
    ~SoundServer() {
        kill();
        end(dbus_, SIGTERM);
    }

    // What is missing for this server here, or nothing.
    static std::string missing(Server kind) {
        const std::vector<std::string> tools = kind == Server::PipeWire
                                                   ? std::vector<std::string>{"pipewire", "wireplumber", "pipewire-pulse",
                                                                              "dbus-daemon", "pactl", "paplay"}
                                                   : std::vector<std::string>{"pulseaudio", "pactl", "paplay"};
        std::string absent;
        for (const auto& t : tools)
            if (!onPath(t)) absent += " " + t;
        if (kind == Server::PipeWire && !fs::exists("/etc/alsa/conf.d/99-pipewire-default.conf"))
            absent += " pipewire-alsa (ALSA's default device through PipeWire)";
        return absent.empty() ? "" : "not installed:" + absent;
    }

    // Starts it; false when it does not answer within 10 s (why() says what it printed).
    bool start() {
        kill();
        if (kind_ == Server::PulseAudio) {
            pid_ = spawnServer({"pulseaudio", "-n", "-F", (folder_ / "server.pa").string(), "--daemonize=no",
                                "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"},
                               "server.log");
            return waitUntil([&] { return answers(socket()) && alive(pid_); });
        }
        if (dbus_ <= 0 || !alive(dbus_)) {
            dbus_ = spawnServer({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--address=unix:path=" + (runtime_ / "bus").string()},
                                "dbus.log");
            if (!waitUntil([&] { return answers((runtime_ / "bus").string()); })) return false;
        }
        pid_ = spawnServer({"pipewire"}, "server.log");
        if (!waitUntil([&] { return answers((runtime_ / "pipewire-0").string()); })) return false;
        startSessionManager();
        pulse_ = spawnServer({"pipewire-pulse"}, "pulse.log");
        if (!waitUntil([&] { return answers(socket()); })) return false;
        // The null sink and its monitor as the default source, as a desktop's settings would make them.
        return pactl({"load-module", "module-null-sink", "sink_name=show", "rate=48000", "channels=2"}) &&
               pactl({"set-default-sink", "show"}) &&
               waitUntil([&] { return pactl({"set-default-source", "show.monitor"}) && defaultSourceIsShow(); });
    }
    std::string why() const {
        return readFile(folder_ / "server.log") + readFile(folder_ / "sm.log") + readFile(folder_ / "pulse.log");
    }

    // Ends the server with sig (SIGKILL: as a crash would; SIGTERM: as a stop by the operator).
    void kill(int sig = SIGKILL) {
        end(pulse_, sig);
        end(pid_, sig);
        end(sessionManager_, sig);
    }
    // The server's main process (pipewire, pulseaudio).
    pid_t pid() const { return pid_; }
    Server kind() const { return kind_; }

    // WirePlumber ended as an update or a crash would end it, and started again.
    void stopSessionManager() { end(sessionManager_, SIGTERM); }
    void startSessionManager() { sessionManager_ = spawnServer({"wireplumber"}, "sm.log"); }

    // paplay of a file into the null sink, in the background.
    pid_t play(const fs::path& file) const { return spawn({"paplay", "--device=show", file.string()}); }

    bool pactl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"pactl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return waitFor(spawn(argv, (folder_ / "pactl.txt").string())) == 0;
    }

    std::string socket() const { return (runtime_ / "pulse" / "native").string(); }

private:
    pid_t spawnServer(const std::vector<std::string>& argv, const std::string& log) const {
        std::vector<std::string> full{"env", "HOME=" + (folder_ / "home").string(),
                                      "XDG_CONFIG_HOME=" + (folder_ / "home" / "config").string(),
                                      "XDG_STATE_HOME=" + (folder_ / "home" / "state").string()};
        full.insert(full.end(), argv.begin(), argv.end());
        return spawn(full, (folder_ / log).string(), true);
    }
    bool defaultSourceIsShow() const {
        if (waitFor(spawn({"pactl", "get-default-source"}, (folder_ / "source.txt").string())) != 0) return false;
        return readFile(folder_ / "source.txt").rfind("show.monitor", 0) == 0;
    }
    static bool alive(pid_t pid) { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    static void end(pid_t& pid, int sig) {
        if (pid <= 0) return;
        ::kill(pid, sig);
        waitFor(pid);
        pid = -1;
    }
    static bool waitUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 200; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    static bool answers(const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }

    const Server kind_;
    fs::path folder_, runtime_;
    pid_t pid_ = -1, sessionManager_ = -1, pulse_ = -1, dbus_ = -1;
};

// The program's windows on the real clock with the machine's devices (only those of the test's
// own server) and scripted message boxes; once with PipeWire, once with PulseAudio.
class LiveInput : public testsupport::AudioTest, public ::testing::WithParamInterface<Server> {
protected:
    LiveInput() : AudioTest("korvella-live-", forms::Runtime::ClockKind::Real), server_(GetParam(), tempPath("server")) {
        ::unsetenv("KORVELLA_NO_SYSTEM_AUDIO");
        platform::setSystemWaveDevices(true);
    }
    ~LiveInput() override { forms::Application::reset(); }

    void SetUp() override {
        if (const std::string why = SoundServer::missing(GetParam()); !why.empty())
            GTEST_SKIP() << nameOf(GetParam()) << ": " << why << " (scripts/install-deps.sh installs them)";
    }

    bool startServer() { return server_.start(); }

    // Runs the loop for ms real milliseconds, or until done() holds.
    void runFor(int ms, const std::function<bool()>& done = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && !(done && done())) loop().advance(5);
    }

    korvella::FrmBeatsWindow& beats() { return korvella::frmBeats(); }
    void pressStart() { beats().cmdStart.setValue(true); }
    std::int32_t blocks() { return wavorix::engine().blockCounter; }
    std::int32_t handle() { return beats().Vorix1.get(korvella::vorix::DeviceHandle).toInt32(); }

    std::vector<std::string> boxes() const {
        std::vector<std::string> texts;
        for (const auto& b : dialogs.shown())
            if (b.kind == platform::ScriptedDialogs::Kind::Message) texts.push_back(b.text);
        return texts;
    }

    // Started and capturing: more than 20 blocks within a few seconds.
    void startCapturing() {
        korvella::frmBeats.Show();
        pressStart();
        ASSERT_NE(handle(), 0) << (boxes().empty() ? "" : boxes()[0]);
        runFor(4000, [&] { return blocks() > 20; });
        ASSERT_GT(blocks(), 20);
    }

    SoundServer server_;
};

// The first server of a test: where none can be started here the test is skipped, and says why.
#define START_SERVER_OR_SKIP() \
    if (!startServer()) GTEST_SKIP() << "the private sound server does not start here:\n" << server_.why()

std::string serverName(const ::testing::TestParamInfo<Server>& info) { return nameOf(info.param); }

TEST_P(LiveInput, ListInputsNamesTheSystemsDefaultInputAsDeviceZero) {
    START_SERVER_OR_SKIP();
    const fs::path out = tempPath("list.txt");
    ::unsetenv("KORVELLA_INPUT_FILE");
    ASSERT_EQ(waitFor(spawn({KORVELLA_BIN_DIR "/korvella", "--list-inputs"}, out.string())), 0);
    const std::string text = readFile(out);
    EXPECT_EQ(text.rfind("0 (used by Start) default (the system's default input)\n", 0), 0u) << text;
    EXPECT_NE(text.find("pactl set-default-source"), std::string::npos) << text;
    EXPECT_NE(text.find("from " + nameOf(GetParam())), std::string::npos) << text;
    // PipeWire's ALSA device does not read PULSE_SOURCE: it is offered only where it works.
    EXPECT_EQ(text.find("PULSE_SOURCE=") != std::string::npos, GetParam() == Server::PulseAudio) << text;
    EXPECT_EQ(text.find("PIPEWIRE_NODE=") != std::string::npos, GetParam() == Server::PipeWire) << text;
}

TEST_P(LiveInput, AProgramStartedBeforeTheServerCapturesOnceItIsThere) {
    // A card of the machine's own would be found without any server.
    if (const std::string cards = readFile("/proc/asound/cards"); cards.find(" [") != std::string::npos)
        GTEST_SKIP() << "this machine has a sound card of its own: " << cards;
    // "Start" pressed with no server (the program in the session's autostart): it says so, and the
    // box stays open, as an operator away from the screen leaves it, while the server comes.
    korvella::frmBeats.Show();
    bool serverUp = false;
    dialogs.setWhileOpen([&] {
        runFor(2500);
        serverUp = startServer();
        runFor(6000, [&] { return blocks() > 20; });
    });
    pressStart();
    dialogs.setWhileOpen({});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Wavedevice cannot be opened!"), std::string::npos) << boxes()[0];
    EXPECT_NE(boxes()[0].find("no sound server is running"), std::string::npos) << boxes()[0];
    EXPECT_NE(boxes()[0].find("Capture starts by itself as soon as the device is there."), std::string::npos);
    if (!serverUp) GTEST_SKIP() << "the private sound server does not start here:\n" << server_.why();
    std::printf("%s: %d blocks within 6 s of the late server\n", nameOf(GetParam()).c_str(), blocks());
    EXPECT_GT(blocks(), 20) << "the start runs by itself once the device opens";
    EXPECT_NE(handle(), 0);
    EXPECT_EQ(beats().angeschaltet.Text(), "1");
    EXPECT_EQ(boxes().size(), 1u) << "waiting is quiet: " << boxes().back();
}

TEST_P(LiveInput, AKilledServerIsToldOnceAndCaptureResumesWithTheNextServer) {
    START_SERVER_OR_SKIP();
    startCapturing();
    for (const int sig : {SIGKILL, SIGTERM}) {
        const std::size_t before = boxes().size();
        server_.kill(sig);
        const auto killed = std::chrono::steady_clock::now();
        runFor(3000, [&] { return boxes().size() > before; });
        const double toldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - killed).count();
        ASSERT_EQ(boxes().size(), before + 1) << strsignal(sig);
        EXPECT_LT(toldMs, 1500) << "noticed within about a second";
        EXPECT_EQ(boxes().back().rfind("Wavedevice lost!\r\ndefault: ", 0), 0u) << boxes().back();
        const std::int32_t frozen = blocks();
        runFor(1500);
        EXPECT_LE(blocks(), frozen + 1);

        ASSERT_TRUE(startServer()) << server_.why();
        runFor(8000, [&] { return blocks() > frozen + 20; });
        EXPECT_GT(blocks(), frozen + 20) << "capture resumes by itself, same handle";
        EXPECT_EQ(boxes().size(), before + 1) << "told once: " << boxes().back();
    }
}

TEST_P(LiveInput, ASessionManagerThatRestartsIsOneNoticeAndOneBoxAtATime) {
    if (GetParam() != Server::PipeWire) GTEST_SKIP() << "PulseAudio has no session manager";
    START_SERVER_OR_SKIP();
    startCapturing();
    // The box stays open (as an operator away from the screen leaves it) while the outage runs:
    // nothing may be stacked on it.
    std::size_t deepest = 0, open = 0;
    dialogs.setWhileOpen([&] {
        ++open;
        deepest = std::max(deepest, open);
        runFor(3000);
        --open;
    });
    const std::int32_t before = blocks();
    server_.stopSessionManager();
    runFor(2000);
    // WirePlumber 0.4 back links nothing for a while, not even a fresh client: the program keeps
    // reopening, quietly. A server that then restarts too is still the same outage.
    server_.startSessionManager();
    runFor(5000);
    EXPECT_EQ(boxes().size(), 1u) << "reopens are quiet";
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer, PortAudio 19.6's ALSA thread of a stream that PipeWire never linked
    // spins for good on the plugin's poll errors once the server goes, and the stream never
    // closes: the server restart that ends this outage is left to the plain build.
    dialogs.setWhileOpen({});
    GTEST_SKIP() << "the server restart half does not run under AddressSanitizer";
#endif
    server_.kill();
    ASSERT_TRUE(startServer()) << server_.why();
    runFor(10000, [&] { return blocks() > before + 40; });
    std::printf("WirePlumber restart: %zu notice(s), %d blocks since\n", boxes().size(), blocks() - before);
    EXPECT_GT(blocks(), before + 40) << "capture resumes by itself";
    EXPECT_EQ(boxes().size(), 1u) << "one notice an outage";
    EXPECT_EQ(deepest, 1u);
    dialogs.setWhileOpen({});
}

TEST_P(LiveInput, ClosingWhileTheServerHangsEndsTheProgramWithinTwoSeconds) {
    START_SERVER_OR_SKIP();
    startCapturing();
    // A server that hangs (stopped, not gone): its sockets stay open, nothing answers.
    ASSERT_EQ(::kill(server_.pid(), SIGSTOP), 0);
    runFor(2500);
    const auto closing = std::chrono::steady_clock::now();
    korvella::frmBeats.Unload(0);  // the close box
    const double closeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closing).count();
    ::kill(server_.pid(), SIGCONT);
    std::printf("%s: closed in %.0f ms while the server hung\n", nameOf(GetParam()).c_str(), closeMs);
    EXPECT_TRUE(forms::Application::ended());
    EXPECT_LT(closeMs, 2000);
}

// korvella-sim's count of the file: its "end Text1=N" line.
int simBeats(const fs::path& file, const fs::path& out) {
    ::setenv("KORVELLA_NO_SYSTEM_AUDIO", "1", 1);
    const int rc = waitFor(spawn({KORVELLA_BIN_DIR "/korvella-sim", "--input", file.string(), "--at", "0", "click",
                                  "frmBeats.cmdStart"},
                                 out.string()));
    ::unsetenv("KORVELLA_NO_SYSTEM_AUDIO");
    if (rc != 0) return -1;
    const std::string text = readFile(out);
    const auto at = text.rfind("end Text1=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 10);
}

TEST_P(LiveInput, TheDefaultDeviceCountsTheKicksOfATrackLikeTheSimulator) {
    korvella_test::TrackSpec spec;
    spec.rate = 48000;
    spec.seconds = 20;
    const auto track = korvella_test::makeTrack(spec);
    const fs::path file = tempPath("track.wav");
    std::string error;
    ASSERT_TRUE(platform::writeSoundFile(file.string(), track.samples, 1, track.rate, &error)) << error;
    const int sim = simBeats(file, tempPath("sim.txt"));
    ASSERT_GE(sim, 0) << readFile(tempPath("sim.txt"));
    const std::string simText = readFile(tempPath("sim.txt"));
    std::printf("korvella-sim: %s", simText.substr(simText.rfind("end ")).c_str());

    START_SERVER_OR_SKIP();
    korvella::frmBeats.Show();
    pressStart();
    ASSERT_NE(handle(), 0) << (boxes().empty() ? "" : boxes()[0]);
    const std::string before = beats().Text1.Text();
    const pid_t player = server_.play(file);
    ASSERT_GT(player, 0);
    runFor(static_cast<int>(spec.seconds * 1000) + 10000, [&] { return ::waitpid(player, nullptr, WNOHANG) == player; });
    runFor(1000);
    const int live = std::atoi(beats().Text1.Text().c_str()) - std::atoi(before.c_str());
    std::printf("kicks: ground truth %zu, korvella-sim %d, live %d, missed %d\n", track.kickMs.size(), sim, live,
                beats().Vorix1.get(korvella::vorix::MissedCount).toInt32());
    EXPECT_NEAR(live, sim, 2);
    EXPECT_TRUE(boxes().empty()) << boxes()[0];
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Servers, LiveInput, ::testing::Values(Server::PipeWire, Server::PulseAudio), serverName);
