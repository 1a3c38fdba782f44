// The show running through a long playlist: one advance of the player (its 1 ms tick, the marking
// of the new row with the editor's List1_Click, and the view writing that selection into the
// shown list) with 1,000, 100,000 and 1,000,000 rows, the editor shown on the offscreen platform.
// An advance must cost the same however long the list is: prints each size's CPU time per advance
// as a ratio to the 1,000-row list, measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "forms/application.h"
#include "forms/errors.h"
#include "forms/runtime.h"
#include "gui/view.h"
#include "korvella/windows.h"
#include "platform/windows/dialogs.h"

namespace {

void BM_Advance(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    forms::Runtime rt(forms::Runtime::ClockKind::Virtual);
    platform::ScriptedDialogs dialogs;
    platform::setDialogs(&dialogs);
    auto view = std::make_unique<gui::View>(rt.loop(), rt.windows());
    auto& editor = korvella::Form2();
    korvella::Form2.Show();
    // Entries that do nothing but advance, so that what is measured is the advance.
    for (int i = 0; i < rows; ++i) {
        editor.List1.AddItem("DMXC entladen");
        editor.List2.AddItem("");
    }
    rt.loop().advance(gui::View::kFrameMs);
    // Far down the list, where a cost that grows with the rows before the mark would show.
    editor.Text3 = std::to_string(rows - rows / 10);
    editor.Timer1A.setEnabled(true);
    auto* list = qobject_cast<QListWidget*>(view->widget(editor.List1));
    for (auto _ : state) {
        rt.loop().advance(1);
        view->applyPendingChanges();
    }
    if (!list || list->count() != rows || list->currentRow() != editor.List1.ListIndex())
        state.SkipWithError("the view does not show the marked row");
    editor.Timer1A.setEnabled(false);
    forms::Application::reset();
    view.reset();
    platform::setDialogs(nullptr);
}
BENCHMARK(BM_Advance)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Keeps each size's CPU time per advance for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration && r.aggregate_name != "median") continue;
            const std::string name = r.run_name.args;
            if (r.run_type == Run::RT_Iteration && perAdvance.count(name)) continue;
            perAdvance[name] = r.GetAdjustedCPUTime();  // in microseconds, the benchmark's unit
        }
    }
    std::map<std::string, double> perAdvance;
};

}  // namespace

int main(int argc, char** argv) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvella-advance-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    const std::filesystem::path dir = tmpl;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("KORVELLA_NO_SYSTEM_AUDIO", "1", 1);
    ::setenv("KORVELLA_HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    int qargc = 1;
    char name[] = "playlist_advance_bench";
    char* qargv[] = {name, nullptr};
    QApplication app(qargc, qargv);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& m = reporter.perAdvance;
    if (m.count("1000") && m["1000"] > 0) {
        std::printf("\nCPU time per advance, as a ratio to 1,000 rows (target: about 1):\n");
        for (const char* rows : {"100000", "1000000"})
            if (m.count(rows)) std::printf("  %7s rows: %.1f us, ratio %.2f\n", rows, m[rows], m[rows] / m["1000"]);
        std::printf("     1000 rows: %.1f us\n", m["1000"]);
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
