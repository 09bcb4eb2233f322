// lumivex_view_bench: painting a 50-megapixel picture in a document window.
//
// One 8660 x 5774 photo-like gray picture in a view whose client area is
// 1400 x 900, on Qt's offscreen platform. BM_Paint times one whole repaint of
// the client area at a zoom, the picture's reductions already made (what every
// scroll step and every paint after the first costs); BM_FirstReduction times
// what a new reduced zoom costs once, the pyramid of halvings and the final
// area reduction made from nothing; BM_NextReduction the same once the
// pyramid exists. Arguments: zoom numerator and denominator.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "document/lumivex_doc.h"
#include "ui/lumivex_view.h"
#include "ui/zoom.h"

namespace {

constexpr int kWidth = 8660;
constexpr int kHeight = 5774;  // 50.0 megapixels
const QSize kClient(1400, 900);

// Smooth shading with fine texture, so that neither drawing path meets flat runs.
std::unique_ptr<CDibImage> PhotoLike()
{
    auto image = std::make_unique<CDibImage>();
    image->CreateGray(kWidth, kHeight);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = image->m_pBits.get() + static_cast<std::size_t>(y) * kWidth;
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double shade = 128 + 90 * std::sin(x * 0.0011) * std::cos(y * 0.0017);
            row[x] = static_cast<std::uint8_t>(std::clamp(shade + static_cast<int>(noise >> 28) - 8, 0.0, 255.0));
        }
    }
    return image;
}

struct Scene {
    CLumivexDoc document;
    CLumivexView* view = nullptr;
    QImage target{kClient, QImage::Format_RGB32};
    Scene()
    {
        document.AttachImage(PhotoLike());
        view = new CLumivexView(&document);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(kClient);
        view->show();
        QCoreApplication::processEvents();
    }
    ~Scene() { delete view; }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

ZoomFactor ZoomOf(const benchmark::State& state)
{
    return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

void BM_Paint(benchmark::State& state)
{
    Scene& scene = TheScene();
    const ZoomFactor z = ZoomOf(state);
    // Somewhere in the middle of the picture, as after scrolling there.
    const QSize content = zoom::Scaled(QSize(kWidth, kHeight), z);
    scene.view->Follow(z, QPoint(content.width() / 3, content.height() / 3));
    scene.view->viewport()->render(&scene.target);  // reductions made outside the timing
    for (auto _ : state) {
        scene.view->viewport()->render(&scene.target);
        benchmark::DoNotOptimize(scene.target.constBits());
    }
    state.SetLabel(z.Text().toStdString());
}

void BM_FirstReduction(benchmark::State& state)
{
    Scene& scene = TheScene();
    const ZoomFactor z = ZoomOf(state);
    const QImage& picture = scene.view->UprightPicture();
    for (auto _ : state) {
        CZoomedPicture fresh(picture);
        benchmark::DoNotOptimize(fresh.Reduced(z).constBits());
    }
    state.SetLabel(z.Text().toStdString());
}

// A new reduced zoom once the pyramid exists (the picture has been shown at 1/16 before):
// only the last, area-weighted step is made.
void BM_NextReduction(benchmark::State& state)
{
    Scene& scene = TheScene();
    const ZoomFactor z = ZoomOf(state);
    CZoomedPicture picture(scene.view->UprightPicture());
    picture.Reduced(ZoomFactor{1, 16});
    for (auto _ : state) {
        state.PauseTiming();
        picture.Reduced(ZoomFactor{1, 16});  // forget z's reduction, keep the pyramid
        state.ResumeTiming();
        benchmark::DoNotOptimize(picture.Reduced(z).constBits());
    }
    state.SetLabel(z.Text().toStdString());
}

void Zooms(benchmark::internal::Benchmark* b)
{
    for (auto [num, den] : {std::pair{1, 16}, std::pair{1, 4}, std::pair{1, 2}, std::pair{2, 3}, std::pair{1, 1},
                            std::pair{2, 1}, std::pair{8, 1}, std::pair{32, 1}})
        b->Args({num, den});
}

void Reductions(benchmark::internal::Benchmark* b)
{
    for (auto [num, den] : {std::pair{1, 16}, std::pair{1, 4}, std::pair{1, 3}, std::pair{1, 2}, std::pair{2, 3}})
        b->Args({num, den});
}

BENCHMARK(BM_Paint)->Apply(Zooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstReduction)->Apply(Reductions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NextReduction)->Apply(Reductions)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    // Headless unless told otherwise.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
