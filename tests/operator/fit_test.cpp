// The program's windows on the screen they open on: wholly inside its free area, scaled down
// where it is smaller than they are. The ctest entries operator.Screen-* give the laptop screens
// (1366 x 768, 1024 x 768) and a full-HD screen scaled by 150 %.
#include <QScreen>
#include <cstdlib>

#include "operator_fixture.h"

namespace operator_test {
namespace {

using namespace korvella;

class FitTest : public OperatorTest {};

int px(double twips) { return static_cast<int>(std::lround(twips / forms::kTwipsPerPixel)); }

// scripts/screenshot-windows.sh on a laptop's screen asks for a picture of the whole screen with
// each window on it (the window system's frame included).
void shootScreen(const std::string& name) {
    const char* shots = std::getenv("KORVELLA_SHOT_DIR");
    if (!shots) return;
    QTest::qWait(500);  // the window system draws the frame
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(std::string(shots) + "/screen-" + name + ".png"));
}

TEST_F(FitTest, EveryWindowOpensWhollyInsideItsScreenAndTheMaskPainterMaximises) {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    RecordProperty("screen", std::to_string(room.width()) + "x" + std::to_string(room.height()));
    for (forms::Form* f : std::vector<forms::Form*>{&frmBeats(), &Form2(), &Form3(), &Form4(), &Form5(), &frmCustom()}) {
        f->Show();
        advance(gui::View::kFrameMs);
        shootScreen(f->name());
        QWidget* window = view->window(*f);
        ASSERT_NE(window, nullptr);
        // The window with the frame the window system adds around it (as the runtime counts it).
        const int bar = view->menuBar(*f) ? gui::View::kMenuBarPx : 0;
        const QRect framed(window->pos(), window->size() + QSize(px(f->Width() - f->ScaleWidth()),
                                                                 px(f->Height() - f->ScaleHeight()) - bar));
        EXPECT_TRUE(room.contains(framed)) << f->name() << " at " << framed.x() << "," << framed.y() << " "
                                           << framed.width() << "x" << framed.height();
        // Every control shown that the form holds inside it is inside the window on the screen
        // too (the desk's "Verstecken" and "Einstellungen Speichern", the mask painter's right
        // column).
        for (forms::Control* c : f->Controls()) {
            QWidget* w = view->widget(*c);
            if (!w || !c->Visible() || c->container() || c->kind() == forms::Kind::Line || c->Left() + c->Width() > f->ScaleWidth() ||
                c->Top() + c->Height() > f->ScaleHeight())
                continue;
            EXPECT_TRUE(view->clientArea(*f)->rect().contains(w->geometry())) << f->name() << "." << c->name();
        }
    }

    // The mask painter: its canvas keeps its pixels whatever it is shown at, and the mouse on it
    // reaches the canvas pixel under it.
    FrmCustomWindow& mask = frmCustom();
    QWidget* canvas = view->widget(mask.picBox);
    std::vector<QPointF> downs;
    mask.picBox.onMouseDown = [&downs](int, int, double x, double y) { downs.emplace_back(x, y); };
    auto pressAtPixel = [&](QPointF pixel) {
        const double zoom = static_cast<double>(canvas->width()) / px(mask.picBox.Width());
        mouse(canvas, (pixel * zoom + QPointF(2, 2)).toPoint(), Qt::LeftButton, {}, false);
    };
    pressAtPixel({200, 150});
    const QSize opened = view->window(mask)->size();
    const int canvasWidth = canvas->width();

    // Maximised by the window system: all of it larger, the canvas too, its pixels the same.
    view->window(mask)->showMaximized();
    advance(gui::View::kFrameMs);
    shootScreen("frmCustom-maximised");
    EXPECT_EQ(mask.WindowState(), 2);
    EXPECT_GT(canvas->width(), canvasWidth);
    EXPECT_TRUE(view->clientArea(mask)->rect().contains(view->widget(mask.Frame1)->geometry()))
        << view->window(mask)->width() << "x" << view->window(mask)->height() << " frame at "
        << view->widget(mask.Frame1)->geometry().right() << "," << view->widget(mask.Frame1)->geometry().bottom();
    pressAtPixel({300, 100});
    view->window(mask)->showNormal();
    advance(gui::View::kFrameMs);
    EXPECT_EQ(view->window(mask)->size(), opened);
    EXPECT_EQ(canvas->width(), canvasWidth);

    EXPECT_EQ(mask.picBox.image().width(), 550);
    EXPECT_EQ(mask.picBox.image().height(), 400);
    EXPECT_DOUBLE_EQ(mask.Width(), 16200);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_NEAR(downs[0].x(), 200, 1.5);
    EXPECT_NEAR(downs[0].y(), 150, 1.5);
    EXPECT_NEAR(downs[1].x(), 300, 1.5);
    EXPECT_NEAR(downs[1].y(), 100, 1.5);
}

}  // namespace
}  // namespace operator_test
