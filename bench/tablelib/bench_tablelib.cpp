// A complete new database: every create export of the suite's Paradox tables into an empty
// folder, as tabsmith create-all runs them.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tabsmith.h"

namespace {

void BM_CreateAllTables(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-tabsmith-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path root = pattern;
    std::size_t count = 0;
    const TabsmithExport* exports = TabsmithExports(&count);
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path folder = root / std::to_string(run++);
        std::filesystem::create_directory(folder);
        const std::u16string database = folder.u16string();
        state.ResumeTiming();
        int tables = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const TabsmithExport& e = exports[i];
            // The Paradox create exports: those of the two-argument form, the dBase export tables
            // aside.
            const std::string name = e.name;
            if (e.kind != TABSMITH_CREATE || name.find("DBase") != std::string::npos) continue;
            const std::u16string table = std::u16string(name.begin(), name.end()) + u".db";
            if (!reinterpret_cast<TabsmithCreateFunction>(e.function)(database.c_str(), table.c_str())) {
                state.SkipWithError("an export failed");
                break;
            }
            ++tables;
        }
        state.counters["tables"] = tables;
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_CreateAllTables)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
