// Long storms: any number of seeded events per program, with events per
// second and resident memory at the start and the end of each program's run,
// and the calculator against its model over any number of key sequences.
//
//   storm_soak [events per program] [program name or "all"] [seed] [calculator sequences]
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calculator_model.h"
#include "storm.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QApplication::setQuitOnLastWindowClosed(false);
    const std::size_t events = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const std::string only = argc > 2 ? argv[2] : "all";
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const std::size_t sequences = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 0;

    int failures = 0;
    // The name last: the CJK names are wider than their byte count suggests.
    std::printf("%9s %7s %9s %9s %12s %11s %10s  %s\n", "events", "starts", "seconds", "events/s", "RSS start kB",
                "RSS half kB", "RSS end kB", "program");
    for (const auto& p : storm::Programs()) {
        if (only != "all" && only != p.name) continue;
        const auto steps = storm::Draw(p, seed, events);
        const auto t0 = std::chrono::steady_clock::now();
        const auto out = storm::Run(p, steps);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%9zu %7zu %9.1f %9.0f %12ld %11ld %10ld  %s\n", out.events, out.starts, seconds,
                    double(out.events) / seconds, out.residentAtStart, out.residentAtHalf, out.residentAtEnd,
                    p.name.c_str());
        std::fflush(stdout);
        if (out.failedAt >= 0) {
            ++failures;
            std::printf("  FAULT at event %ld, seed %llu: %s\n", out.failedAt + 1, (unsigned long long)seed,
                        out.fault.c_str());
            const auto shortest = storm::Shrink(p, steps);
            std::printf("  shortest sequence that fails:\n%s", storm::Describe(p, shortest).c_str());
        }
    }
    for (const char* separator : {".", ","}) {
        if (sequences == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        const std::string fault = storm::CompareCalculator(seed, sequences, 30, separator);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("calculator model, separator \"%s\": %zu sequences in %.1f s: %s\n", separator, sequences, seconds,
                    fault.empty() ? "all agree" : fault.c_str());
        failures += !fault.empty();
    }
    return failures == 0 ? 0 : 1;
}
