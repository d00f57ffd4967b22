// One scroll step of the library window's pet grid: 60 cards of the built-in pets (their
// card pictures, 4 columns in a 968 × 700 viewport), scrolled 40 px and drawn into an
// offscreen image, as the window does at each wheel step.
//   ScrollStep: pictures already read and scaled (the steady state);
//   FirstPaint: the GUI thread's share of the first paint while pictures are read on
//               the workers (the paint draws paws and never waits for a read).
// Goal: a scroll step well under a 16 ms frame.
//
// Run: QT_QPA_PLATFORM=offscreen bin/library_grid_bench

#include <benchmark/benchmark.h>

#include "services/pet_library.h"
#include "ui/library/pet_grid.h"
#include "ui/library/picture_cache.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <vector>

namespace {

using namespace kibbo;

std::vector<ui::PetCardInput> sixtyCards() {
    const std::vector<PetPtr> pets = PetLibrary(KIBBO_PETS_ROOT, "/nonexistent").scan();
    std::vector<ui::PetCardInput> cards;
    for (int i = 0; cards.size() < 60 && !pets.empty(); ++i) {
        ui::PetCardInput card;
        card.pet = pets[static_cast<std::size_t>(i) % pets.size()];
        card.status = CardStatus::adoptable;
        cards.push_back(card);
    }
    return cards;
}

struct GridWindow {
    QScrollArea area;
    ui::PetGrid* grid = new ui::PetGrid({});
    QImage frame{968, 700, QImage::Format_ARGB32_Premultiplied};

    GridWindow() {
        area.setWidget(grid);
        area.setWidgetResizable(true);
        area.resize(968 + area.verticalScrollBar()->sizeHint().width(), 700);
        grid->setCards(sixtyCards());
        area.show();
        QApplication::processEvents();
    }
    void draw() {
        QPainter p(&frame);
        area.viewport()->render(&p);
    }
};

void ScrollStep(benchmark::State& state) {
    GridWindow window;
    QScrollBar* bar = window.area.verticalScrollBar();
    // Every picture read once at this size.
    for (int y = 0; y <= bar->maximum(); y += 300) {
        bar->setValue(y);
        window.draw();
        ui::pictureCache().waitForReads();
    }
    int y = 0;
    for (auto _ : state) {
        y = y + 40 > bar->maximum() ? 0 : y + 40;
        bar->setValue(y);
        window.draw();
    }
    state.counters["cards"] = window.grid->count();
}
BENCHMARK(ScrollStep)->Unit(benchmark::kMillisecond);

void FirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ui::pictureCache().waitForReads();
        ui::pictureCache().clear();
        GridWindow window;
        state.ResumeTiming();
        window.draw();
    }
    ui::pictureCache().waitForReads();
}
BENCHMARK(FirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
