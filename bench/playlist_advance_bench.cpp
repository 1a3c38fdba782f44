// The show running through a long playlist: one advance of the player (its 1 ms tick, the marking
// of the new row with the editor's List1_Click, and the view writing that selection into the
// shown list) with 1,000, 100,000 and 1,000,000 rows, the editor shown on the offscreen platform.
// An advance must cost the same however long the list is: prints each size's CPU time per advance
// as a ratio to the 1,000-row list, measured in the same run.
#include <benchmark/benchmark.h>

#include <QListWidget>

#include <cstdio>
#include <memory>
#include <string>

#include "forms/application.h"
#include "forms/errors.h"
#include "forms/runtime.h"
#include "gui/view.h"
#include "korvella/windows.h"
#include "offscreen_program.h"
#include "platform/windows/dialogs.h"
#include "ratio_reporter.h"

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

}  // namespace

int main(int argc, char** argv) {
    bench::OffscreenProgram program("korvella-advance-bench");
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& m = reporter.times;  // in microseconds, the benchmark's unit
    const std::string base = "BM_Advance/1000";
    if (m.count(base) && m[base] > 0) {
        std::printf("\nCPU time per advance, as a ratio to 1,000 rows (target: about 1):\n");
        std::printf("     1000 rows: %.1f us\n", m[base]);
        for (const char* rows : {"100000", "1000000"})
            if (const std::string name = "BM_Advance/" + std::string(rows); m.count(name))
                std::printf("  %7s rows: %.1f us, ratio %.2f\n", rows, m[name], m[name] / m[base]);
    }
    benchmark::Shutdown();
    return 0;
}
