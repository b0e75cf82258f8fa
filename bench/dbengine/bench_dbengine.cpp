// Appending records to the suite's address table as Tabsmith creates it (keyed, nine secondary
// indexes, protected with the master password) and reading them back in the case-insensitive
// name index order.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/table.h"
#include "platform/settings/amplex.h"
#include "tablelib/include/tabsmith.h"

using namespace talvik;
using namespace std::chrono;
using enum TFieldType;
using enum TIndexOption;

namespace {

constexpr int kRecords = 100'000;

std::string scratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/bench-dbengine-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

const char* const kNames[] = {"Berger",  "müller", "Schmidt", "schneider",
                              "Fischer", "WEBER",  "Meyer",   "wagner"};

struct Fixture {
    std::string dir = scratchDir();
    Session session;
    Fixture() { session.AddPassword(amplex::masterPassword().toStdString()); }
    ~Fixture() { std::filesystem::remove_all(dir); }

    // The table with its first record, LftNr 1.
    void createProtected() {
        if (!DatenbankAdrAnlegen(std::u16string(dir.begin(), dir.end()).c_str(), u"adressen.DB"))
            std::abort();
    }

    void append(int count) {
        Table t(&session);
        t.SetDatabaseName(dir);
        t.SetTableName("adressen.DB");
        t.Open();
        TField& lftNr = t.FieldByName("LftNr");
        TField& kundenNr = t.FieldByName("KundenNr");
        TField& name = t.FieldByName("Name");
        TField& vorname = t.FieldByName("Vorname");
        TField& gebtag = t.FieldByName("Gebtag");
        TField& aktiv = t.FieldByName("Aktiv");
        TField& aktdatum = t.FieldByName("Aktdatum");
        TField& stadt = t.FieldByName("Stadt");
        TField& telefon = t.FieldByName("Telefon1");
        for (int i = 1; i <= count; ++i) {
            t.Append();
            lftNr.SetAsInteger(i + 1);
            kundenNr.SetAsInteger(i % 977);
            name.SetAsString(kNames[i % 8]);
            vorname.SetAsString("Vorname" + std::to_string(i % 1000));
            gebtag.SetAsDate(year(1950 + i % 50) / month(1 + i % 12) / day(1 + i % 28));
            aktiv.SetAsBoolean(i % 3 != 0);
            aktdatum.SetAsDateTime(DateTime{2024y / March / 12, TimeOfDay(i)});
            stadt.SetAsString("Stadt");
            telefon.SetAsString(std::to_string(100000 + i));
            t.Post();
        }
        t.Close();
    }
};

// Reads every record's name from the first record on; the number of records read.
int64_t readNames(Table& t) {
    TField& name = t.FieldByName("Name");
    size_t bytes = 0;
    int64_t read = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        bytes += name.AsString().size();
        ++read;
    }
    benchmark::DoNotOptimize(bytes);
    return read;
}

void BM_AppendAddressesToProtectedKeyedTable(benchmark::State& state) {
    Fixture fx;
    for (auto _ : state) {
        state.PauseTiming();
        fx.createProtected();
        state.ResumeTiming();
        fx.append(kRecords);  // includes writing the files on close
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ReadAddressesInNameIndexOrder(benchmark::State& state) {
    Fixture fx;
    fx.createProtected();
    fx.append(kRecords);
    int64_t read = 0;
    for (auto _ : state) {
        Table t(&fx.session);
        t.SetDatabaseName(fx.dir);
        t.SetTableName("adressen.DB");
        t.SetReadOnly(true);
        t.SetIndexName("IName");
        t.Open();  // includes reading and decrypting the table
        read += readNames(t);
    }
    state.SetItemsProcessed(read);
}

// Walking an open table in index order, without the cost of reading the files.
void BM_WalkOpenTableInNameIndexOrder(benchmark::State& state) {
    Fixture fx;
    fx.createProtected();
    fx.append(kRecords);
    Table t(&fx.session);
    t.SetDatabaseName(fx.dir);
    t.SetTableName("adressen.DB");
    t.SetReadOnly(true);
    t.Open();
    t.SetIndexName("IName");
    TField& name = t.FieldByName("Name");
    int64_t read = 0;
    for (auto _ : state) {
        size_t bytes = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            bytes += name.AsString().size();
            ++read;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(read);
}

// Runs a program as a user runs it, its standard output into /dev/null, and returns its peak
// resident memory in MB as /usr/bin/time measures it (the rusage of a child of this process would
// count this process's memory too, which a fork carries over); a negative number when it failed.
double runMeasured(const std::string& scratch, std::vector<std::string> args) {
    const std::string peakFile = scratch + "/peak";
    args.insert(args.begin(), {"time", "-f", "%M", "-o", peakFile});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull < 0 || ::dup2(devNull, STDOUT_FILENO) < 0) ::_exit(127);
        ::execv("/usr/bin/time", argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    std::ifstream in(peakFile);
    double kilobytes = 0;
    in >> kilobytes;
    return kilobytes / 1024.0;
}

// Runs the program once per iteration; peak_MB is the highest peak of the runs.
void measureRuns(benchmark::State& state, const std::string& scratch, const std::vector<std::string>& args,
                 int64_t records) {
    double peak = 0;
    for (auto _ : state) {
        const double mb = runMeasured(scratch, args);
        if (mb < 0) {
            state.SkipWithError((args.front() + " failed (is /usr/bin/time installed?)").c_str());
            return;
        }
        peak = std::max(peak, mb);
    }
    state.counters["peak_MB"] = peak;
    state.SetItemsProcessed(state.iterations() * records);
}

// The tabsmith command measured: this build's, or another build's named by $TABSMITH_UNDER_TEST
// (to give figures before and after a change on the same tables).
std::string tabsmith() {
    const char* other = std::getenv("TABSMITH_UNDER_TEST");
    return other && *other ? other : TABSMITH_BIN;
}

// tabsmith copy of the filled address table to a dBase table at level 4.
void BM_CopyAddressesToDBaseLevel4(benchmark::State& state) {
    Fixture fx;
    fx.createProtected();
    fx.append(kRecords - 1);
    measureRuns(
        state, fx.dir,
        {tabsmith(), "copy", fx.dir + "/adressen.DB", fx.dir + "/kunden.dbf", "--level", "4", "--replace"},
        kRecords);
}

// The address table with this many records, made once for every benchmark that reads it and
// removed when the program ends.
const Fixture& filledAddressTable(int records) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    std::unique_ptr<Fixture>& fx = made[records];
    if (!fx) {
        fx = std::make_unique<Fixture>();
        fx->createProtected();
        fx->append(records - 1);
    }
    return *fx;
}

constexpr int kLargeTable = 200'000;

// tabsmith dump of the large address table, as text (argument 0) or JSON (1), against pxlib
// writing the same JSON.
void BM_DumpAddresses(benchmark::State& state) {
    const Fixture& fx = filledAddressTable(kLargeTable);
    std::vector<std::string> args{tabsmith(), "dump", fx.dir + "/adressen.DB"};
    if (state.range(0) != 0) args.emplace_back("--json");
    measureRuns(state, fx.dir, args, kLargeTable);
}

void BM_PxlibDumpAddressesAsJson(benchmark::State& state) {
    const Fixture& fx = filledAddressTable(kLargeTable);
    measureRuns(state, fx.dir, {PXLIB_DUMP_BIN, fx.dir + "/adressen.DB"}, kLargeTable);
}

// tabsmith describe of the address table with as many records as the argument: the time must
// not grow with the table.
void BM_DescribeAddresses(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const Fixture& fx = filledAddressTable(records);
    measureRuns(state, fx.dir, {tabsmith(), "describe", fx.dir + "/adressen.DB"}, 1);
}

// tabsmith check of the 100,000-record address table: every file read against the others.
void BM_CheckAddresses(benchmark::State& state) {
    const Fixture& fx = filledAddressTable(kRecords);
    measureRuns(state, fx.dir, {tabsmith(), "check", fx.dir + "/adressen.DB"}, kRecords);
}

// The process's resident memory in MB now and at its peak since the last resetPeakMemory().
double residentMB(const char* which) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(which, 0) == 0) return std::stod(line.substr(std::string(which).size())) / 1024.0;
    return -1;
}
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A read-only walk of the 100,000-record address table a few blocks at a time, in this process;
// grown_MB is how far the process's resident memory rose above what it held before the walk.
void BM_WalkAddressesUniDirectional(benchmark::State& state) {
    const Fixture& fx = filledAddressTable(kRecords);
    ::malloc_trim(0);  // what making the table freed goes back, so that the walk's own growth shows
    resetPeakMemory();
    const double before = residentMB("VmRSS:");
    int64_t read = 0;
    Session session;
    session.AddPassword(amplex::masterPassword().toStdString());
    for (auto _ : state) {
        Table t(&session);
        t.SetDatabaseName(fx.dir);
        t.SetTableName("adressen.DB");
        t.SetReadOnly(true);
        t.SetUniDirectional(true);
        t.Open();
        read += readNames(t);
    }
    state.counters["grown_MB"] = residentMB("VmHWM:") - before;
    state.SetItemsProcessed(read);
}

}  // namespace

// Posting into a unique secondary index against a plain one: the key check must not grow with
// the table (argument: 1 unique, 0 plain).
void BM_PostIntoSecondaryIndex(benchmark::State& state) {
    const bool unique = state.range(0) != 0;
    const std::string dir = scratchDir();
    for (auto _ : state) {
        state.PauseTiming();
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("viele.DB");
        t.FieldDefs().Add("Nr", ftInteger, 0, true);
        t.FieldDefs().Add("Name", ftString, 20);
        t.IndexDefs().Add("", "Nr", {ixPrimary});
        t.IndexDefs().Add(
            "IName", "Name",
            unique ? TIndexOptions{ixUnique, ixCaseInsensitive} : TIndexOptions{ixCaseInsensitive});
        t.CreateTable();
        t.Open();
        state.ResumeTiming();
        for (int i = 0; i < 20'000; ++i) {
            t.Append();
            t.FieldByName("Nr").SetAsInteger(i);
            t.FieldByName("Name").SetAsString("Name " + std::to_string(i));
            t.Post();
        }
        state.PauseTiming();
        t.Close();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 20'000);
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_PostIntoSecondaryIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WalkOpenTableInNameIndexOrder)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_AppendAddressesToProtectedKeyedTable)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_ReadAddressesInNameIndexOrder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyAddressesToDBaseLevel4)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_WalkAddressesUniDirectional)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DumpAddresses)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CheckAddresses)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PxlibDumpAddressesAsJson)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// After the dumps, so that writing the large table back to disk is over when it is described.
BENCHMARK(BM_DescribeAddresses)
    ->Arg(1'000)
    ->Arg(kLargeTable)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK_MAIN();
