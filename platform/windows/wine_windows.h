// The windows of programs that run under Wine on the same desktop (the lighting program), reached
// through korvella-relay.exe, a small Windows program of ours that wine64 runs: it makes the
// window calls with Wine's own user32 and answers them over its standard streams, one line each.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/windows/windows.h"

namespace platform {

// A program started with its standard input and output on pipes; their other ends (close-on-exec)
// are in and out. pid -1 when it could not be started.
struct PipedProcess {
    pid_t pid = -1;
    int in = -1;   // written: the program's standard input
    int out = -1;  // read: the program's standard output
};
// environment: variables set (or replaced) for the program only; the rest is inherited.
PipedProcess startPiped(const std::vector<std::string>& command,
                        const std::vector<std::pair<std::string, std::string>>& environment = {});

// Presses (clicks, the beat's WM_COMMAND, keys, showing and placing) are handed to the relay
// without waiting: it makes them one after the other, in order, and nothing here waits for them
// or fails on them. A kick's presses (a PressSet) have an age: when the relay comes to the first
// of them later than lateMs after the kick, it drops the whole set, button-ups with their
// button-downs, and a set it began it finishes; drops are counted and told once per stretch.
// Calls whose answer is used are matched to their own request: FindWindow, the
// child list, classes and parents are answered by the relay at once and wait at most timeoutMs;
// texts and BM_GETCHECK come after the presses before them and wait for their turn as long as
// the relay gets on with the presses. A call that runs out of time is unknown, never "gone", and
// its late answer is dropped. Until the relay has said it is ready, and while it is down, every
// call answers at once as for a window that is gone. A relay that ends, stops answering or
// breaks its protocol is reaped and started again after a pause that grows while it keeps
// failing; the loss and the return are reported once each. The program sees aliases, odd
// numbers, so never one of the registry's handles; the relay's 32-bit handle values stay in here.
class WineWindows : public ForeignWindows {
public:
    struct Options {
        std::vector<std::string> command;  // the relay's command line, e.g. {wine64, korvella-relay.exe}
        std::vector<std::pair<std::string, std::string>> environment;  // set for the relay only
        // A look-up's wait: the finders' and the beat road's calls must never stall the loop long.
        int timeoutMs = 100;
        // The pause before a relay that ended is started again; it doubles (up to maxRestartMs)
        // while relays keep ending within ten seconds of being ready.
        int restartMs = 1000;
        int maxRestartMs = 30000;
        // How late after its kick a kick's presses may still begin in the other program.
        int lateMs = kLateMs;
        // A stretch of drops ends after this long without one; then it is told.
        int dropQuietMs = 2000;
        // When not empty: the relay is started again only while this Wine prefix exists.
        std::string prefix;
        // Told once that the bridge was lost ("lost: ...") and once that it is back ("back"),
        // and once per stretch of dropped presses ("dropped ...").
        std::function<void(const std::string&)> report;
    };
    // Shows run up to about 180 bpm, a kick every 333 ms: a kick's first press later than this
    // would land on the next kick, and its effect and beat on the wrong beat.
    static constexpr int kLateMs = 300;
    // Presses the relay has not made yet, at most (a memory bound); beyond that a kick that has
    // not begun is dropped whole, and another button-down with the button-up that belongs to it.
    static constexpr std::size_t kMaxQueued = 256;
    // The presses of a kick come within this of it (its last button-down 330 ms after it); a
    // press made later with the kick's set current is no part of it.
    static constexpr int kSetSpanMs = 1000;
    // A line from the relay, and its unread output, at most (a text of 32767 characters in %XX
    // form is below 300 KB); more is a relay that breaks its protocol.
    static constexpr std::size_t kMaxLine = 512 * 1024;
    static constexpr std::size_t kMaxInput = 1024 * 1024;

    explicit WineWindows(Options options);
    ~WineWindows() override;
    WineWindows(const WineWindows&) = delete;
    WineWindows& operator=(const WineWindows&) = delete;

    // The bridge as the program starts it: on unless KORVELLA_WINE is "0", when wine64 is found,
    // the Wine prefix (WINEPREFIX, else ~/.wine) exists (none is ever made) and the relay for it
    // lies in one of relayFolders (korvella-relay32.exe with wine for a 32-bit prefix). nullptr
    // when off or missing; note (if given) says why, or what was started. Losses and returns of
    // the bridge are printed to the error output.
    static std::unique_ptr<WineWindows> start(const std::vector<std::string>& relayFolders, std::string* note = nullptr);
    // wine64 on the PATH, Debian's /usr/lib/wine/wine64, or wine on the PATH; "" when none.
    static std::string findWine();
    // The Wine prefix the relay would use: WINEPREFIX, else ~/.wine.
    static std::string prefixPath();
    // Whether Wine has made a prefix there (its registry files are there).
    static bool prefixExists(const std::string& prefix);
    // Whether the prefix was made for 32-bit Windows only (WINEARCH=win32).
    static bool prefixIs32Bit(const std::string& prefix);

    // Waits up to ms (real time) for the relay's first line; whether it is ready.
    bool waitReady(int ms);
    bool ready();
    // False while no relay runs (not started, ended, or waiting to be started again).
    bool alive() const { return pid_ > 0 && readFd_ >= 0; }
    pid_t pid() const { return pid_; }

    // The relay's handle value behind an alias (0 for none), and the alias of such a value.
    std::int32_t foreignHandle(HWND alias) const;
    HWND aliasOf(std::int32_t foreign);

    // Requests written to the relay; calls that ran out of time; presses dropped because the
    // relay was that far behind, and the kicks they belonged to; relays started (the first one
    // included); presses that went with relays that ended.
    long calls() const { return calls_; }
    long timeouts() const { return timeouts_; }
    long dropped() const { return dropped_; }
    long droppedKicks() const { return droppedKicks_; }
    long lost() const { return lostPresses_; }
    long starts() const { return starts_; }
    std::size_t queued() const { return queued_.size(); }

    std::optional<HWND> findWindow(const std::string& className, const std::string& caption) override;
    std::optional<std::vector<HWND>> childWindows(HWND parent) override;
    std::string getClassName(HWND hwnd) override;
    std::string getWindowText(HWND hwnd) override;
    HWND getParent(HWND hwnd) override;
    LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    std::optional<LRESULT> sendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int waitMs) override;
    bool postMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    int showWindow(HWND hwnd, int cmd) override;
    bool moveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) override;
    bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) override;
    void setPressSet(const PressSet& set) override { set_ = set; }

private:
    enum class Kind { LookUp, Queued };
    struct Press {
        std::int32_t window = 0;
        UINT msg = 0;
        long set = 0;
    };
    void launch();
    // Starts the relay again when it is down and its pause is over.
    void restartIfDue();
    // The answer to one request, without its number; nothing when there is none in time.
    std::optional<std::string> call(const std::string& request, int waitMs, Kind kind);
    // Hands a request to the relay without waiting; false when it cannot take it or it was dropped.
    bool press(const std::string& request, std::int32_t window, UINT msg);
    void noteDropped(long set);
    // Tells the stretch of drops once it is over (or at once).
    void tellDrops(bool now);
    bool write(const std::string& line);
    // Reads what the relay has written, waiting up to ms; false when it has ended.
    bool readInput(int ms);
    // Takes the complete lines read so far; the answer for id when among them. progress: set
    // when an earlier request was answered.
    std::optional<std::string> takeLines(long id, bool* progress = nullptr);
    void becameReady();
    // The relay is gone (or is ended here for why): reaped, reported, its start again planned.
    void ended(const std::string& why);
    std::optional<long long> number(const std::string& answer) const;
    std::optional<std::string> text(HWND hwnd, WPARAM chars, int waitMs);
    std::string handleArg(HWND alias) const;

    Options options_;
    pid_t pid_ = -1;
    int writeFd_ = -1;
    int readFd_ = -1;
    std::string input_;
    bool ready_ = false;
    bool wasReady_ = false;  // some relay has been ready: a loss is worth telling
    bool lost_ = false;      // told that the bridge was lost, not yet that it is back
    std::chrono::steady_clock::time_point readyAt_{}, restartAt_{}, owedSince_{};
    int backoffMs_ = 0;
    long nextId_ = 0;
    long owedLookUp_ = 0;  // the look-up that timed out and whose answer is still to come (0: none)
    long calls_ = 0;
    long timeouts_ = 0;
    long dropped_ = 0;
    long droppedKicks_ = 0;
    long lostPresses_ = 0;
    long starts_ = 0;
    PressSet set_;                                     // the set of the presses made now
    struct SetState {
        std::chrono::steady_clock::time_point begun{};
        bool dropped = false;
        bool counted = false;  // among droppedKicks_
    };
    std::map<long, SetState> sets_;                    // the recent sets that presses went to
    std::map<std::int32_t, long> downSet_;             // a button-down's set, for its button-up
    long stretchPresses_ = 0, stretchKicks_ = 0;       // dropped in the stretch not yet told
    std::chrono::steady_clock::time_point lastDropAt_{};
    std::map<long, Press> queued_;                     // presses written, not yet answered
    std::set<std::int32_t> held_;                      // buttons down whose button-up is not done
    std::set<std::int32_t> droppedDown_;               // buttons whose button-down was dropped
    std::set<std::int32_t> owedUp_;                    // held when the relay was lost: released on its return
    std::unordered_map<std::int32_t, HWND> aliases_;
    std::unordered_map<HWND, std::int32_t> foreign_;
    std::unordered_map<std::int32_t, std::string> classNames_;
    std::unordered_map<std::int32_t, std::int32_t> parents_;
    HWND nextAlias_ = 0x40000001;
};

}  // namespace platform
