// Loading a large playlist through the editor's "Lade Playlist": the CPU time headless (the
// forms runtime alone) and with the Qt view on the offscreen platform showing every row, and
// their ratio; with --line-mb, a playlist holding one line of that many MB, and the time one
// repaint of the shown list then takes. Prints the figures:
//
//   playlist_view_bench [ROWS]     (default 100000)
//   playlist_view_bench --line-mb MB
#include <QListWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/application.h"
#include "forms/errors.h"
#include "forms/runtime.h"
#include "gui/view.h"
#include "korvella/windows.h"
#include "offscreen_program.h"
#include "platform/windows/dialogs.h"
#include "platform/storage/files.h"

namespace {

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Loads the file through the editor's button; with a view, until its list shows every row, and
// then (repaint) the CPU time of one repaint of the list.
double load(const std::string& file, int rows, bool withView, double* repaint = nullptr) {
    forms::Runtime rt(forms::Runtime::ClockKind::Virtual);
    platform::ScriptedDialogs dialogs;
    platform::setDialogs(&dialogs);
    std::unique_ptr<gui::View> view;
    if (withView) view = std::make_unique<gui::View>(rt.loop(), rt.windows());
    auto& editor = korvella::Form2();
    if (withView) korvella::Form2.Show();
    rt.loop().advance(50);
    dialogs.pushFile(file);
    const double start = cpuSeconds();
    forms::runHandler([&] { editor.Command6.setValue(true); });
    if (withView) {
        rt.loop().advance(gui::View::kFrameMs);
        auto* list = qobject_cast<QListWidget*>(view->widget(editor.List1));
        if (!list || list->count() != rows) std::fprintf(stderr, "playlist_view_bench: the view shows %d rows\n", list ? list->count() : -1);
        if (list && repaint) {
            const double before = cpuSeconds();
            list->viewport()->repaint();
            *repaint = cpuSeconds() - before;
        }
    }
    const double used = cpuSeconds() - start - (repaint ? *repaint : 0);
    if (editor.List1.ListCount() != rows) std::fprintf(stderr, "playlist_view_bench: %d rows loaded\n", editor.List1.ListCount());
    forms::Application::reset();
    view.reset();
    platform::setDialogs(nullptr);
    return used;
}

}  // namespace

int main(int argc, char** argv) {
    const bool longLine = argc > 2 && std::string(argv[1]) == "--line-mb";
    const int rows = longLine ? 3 : argc > 1 ? std::atoi(argv[1]) : 100000;
    const int lineMb = longLine ? std::atoi(argv[2]) : 0;
    if (rows <= 0 || (longLine && (lineMb <= 0 || lineMb >= 16))) {
        std::fprintf(stderr, "usage: playlist_view_bench [ROWS] | --line-mb MB (1 to 15)\n");
        return 2;
    }
    bench::OffscreenProgram program("korvella-list-bench");
    const std::string file = (program.dir() / "gross.bpl").string();
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) lines.push_back("Warte Millisekunden " + std::to_string(100 + i % 900) + "_");
    if (longLine) lines[1] = std::string(static_cast<std::size_t>(lineMb) << 20, 'x') + "_";
    platform::writeTextLines(file, lines);
    if (longLine) {
        double repaint = 0;
        const double viewed = load(file, rows, true, &repaint);
        std::printf("one line of %d MB\nload with the view %.3f s CPU\nrepaint of the list %.3f s CPU\n", lineMb, viewed,
                    repaint);
        return 0;
    }

    const double headless = load(file, rows, false);
    const double viewed = load(file, rows, true);
    std::printf("rows %d\nheadless %.3f s CPU\nview %.3f s CPU\nratio %.2f\n", rows, headless, viewed,
                headless > 0 ? viewed / headless : 0.0);
    return 0;
}
