// Natalis over a large office: the list fill, the greeting pass with its journal and the calendar
// feed over an address table of 100,000 clients with 50,000 further persons, made once with
// Tabsmith's exports and the engine. Each runs through the pass object the program uses.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <tabsmith.h>

#include <QLocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "birthday/geburtstage.h"
#include "birthday/kalender.h"
#include "birthday/lauf.h"
#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"
#include "platform/settings/amplex.h"

namespace {

constexpr int kKunden = 100'000;
constexpr int kWeitere = 50'000;

std::string datum(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 1930 + i % 80, 1 + (i / 28) % 12, 1 + (i * 13) % 28);
    return buf;
}

// The tables, made on first use in a scratch folder that is removed when the program ends.
class Grossbuero {
public:
    static Grossbuero& instance() {
        static Grossbuero b;
        return b;
    }
    const std::string& dir() const { return dir_; }
    const std::string& spool() const { return spool_; }
    ~Grossbuero() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    Grossbuero() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-natalis-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        root_ = pattern;
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        dir_ = root_ + "/daten";
        spool_ = root_ + "/spool";
        std::filesystem::create_directories(dir_);
        std::filesystem::create_directories(spool_);
        std::filesystem::create_directories(root_ + "/config/Talvik");
        std::ofstream(root_ + "/config/Talvik/AMPLEX.conf")
            << "[General]\nDATEN=" << dir_ << "/\nSMSSPOOL=" << spool_ << "\n";
        const std::u16string db = QString::fromStdString(dir_).toStdU16String();
        if (!DatenbankAdrAnlegen(db.c_str(), u"adressen.DB") ||
            !DatenbankPlusAnlegen(db.c_str(), u"AdrPlus.db"))
            throw std::runtime_error("cannot make the tables");
        talvik::Session session;
        session.AddPassword(talvik::amplex::masterPassword().toStdString());
        talvik::Table t(&session);
        t.SetDatabaseName(dir_);
        t.SetTableName("adressen.DB");
        t.SetExclusive(true);
        t.Open();
        for (int i = 2; i < kKunden + 2; ++i) {
            t.Append();
            t.FieldByName("LftNr").SetAsInteger(i);
            t.FieldByName("Name").SetAsString("Name" + std::to_string(i));
            t.FieldByName("Vorname").SetAsString("Vorname" + std::to_string(i));
            t.FieldByName("Gebtag").SetAsString(datum(i));
            t.FieldByName("Vorwahl1").SetAsString(i % 3 ? "0171" : "030");
            t.FieldByName("Telefon1").SetAsString(std::to_string(1000000 + i));
            t.FieldByName("Aktiv").SetAsBoolean(i % 10 != 0);
            t.Post();
        }
        t.Close();
        talvik::Table p(&session);
        p.SetDatabaseName(dir_);
        p.SetTableName("AdrPlus.db");
        p.SetExclusive(true);
        p.Open();
        for (int i = 0; i < kWeitere; ++i) {
            p.Append();
            p.FieldByName("LftNr").SetAsInteger(2 + i * 2);
            p.FieldByName("Name").SetAsString("Person" + std::to_string(i));
            p.FieldByName("GebTag").SetAsString(datum(i * 3));
            p.FieldByName("Funk").SetAsString("0172 " + std::to_string(2000000 + i));
            p.Post();
        }
        p.Close();
    }
    std::string root_, dir_, spool_;
};

const talvik::Date kHeute{std::chrono::year(2024), std::chrono::month(3), std::chrono::day(12)};

// The process's resident memory in MB: "VmRSS:" now, "VmHWM:" at its peak since peakFromHere().
double residentMB(const std::string& which) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(which, 0) == 0) return std::stod(line.substr(which.size())) / 1024.0;
    return -1;
}
// Gives back what making the tables freed and starts the peak afresh, so that what a benchmark
// grows by is its own; returns the resident memory then.
double peakFromHere() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return residentMB("VmRSS:");
}

talvik::natalis::Lauf lauf() {
    Grossbuero::instance();
    return talvik::natalis::Lauf(QString(), kHeute);
}

// Opening the tables and the fill, as at start-up; grown_MB is how far the process's resident
// memory rose above what it held before.
void BM_OeffnenUndFuellen(benchmark::State& state) {
    const QLocale deutsch(QLocale::German);
    qsizetype zeilen = 0;
    const double before = peakFromHere();
    for (auto _ : state) zeilen = lauf().liste(deutsch).zeilen.size();
    state.counters["grown_MB"] = residentMB("VmHWM:") - before;
    state.counters["zeilen"] = double(zeilen);
    state.counters["records/s"] =
        benchmark::Counter(double(kKunden + kWeitere), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OeffnenUndFuellen)->Unit(benchmark::kMillisecond)->UseRealTime();

// A refill over open tables (after the settings command).
void BM_Fuellen(benchmark::State& state) {
    auto l = lauf();
    const QLocale deutsch(QLocale::German);
    for (auto _ : state) benchmark::DoNotOptimize(l.liste(deutsch));
}
BENCHMARK(BM_Fuellen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The greeting pass as at a day's first start: every greeting written into an empty spool folder
// (each file made durable) and into the journal.
void BM_GruessenErsterLauf(benchmark::State& state) {
    const std::string& spool = Grossbuero::instance().spool();
    const double before = peakFromHere();
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(spool);
        std::filesystem::create_directories(spool);
        auto l = lauf();
        state.ResumeTiming();
        n = l.gruessen().zustellungen.size();
    }
    state.counters["grown_MB"] = residentMB("VmHWM:") - before;
    state.counters["gruesse"] = double(n);
}
BENCHMARK(BM_GruessenErsterLauf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The greeting pass at every later start that day: the journal holds everyone, nothing is written.
void BM_GruessenWiederholt(benchmark::State& state) {
    auto l = lauf();
    l.gruessen();
    const double before = peakFromHere();
    size_t bereits = 0;
    for (auto _ : state) {
        bereits = 0;
        for (const auto& z : l.gruessen().zustellungen)
            bereits += z.ergebnis == talvik::natalis::Zustellung::Ergebnis::bereitsGesendet;
    }
    state.counters["grown_MB"] = residentMB("VmHWM:") - before;
    state.counters["bereits"] = double(bereits);
}
BENCHMARK(BM_GruessenWiederholt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The calendar feed of the next 365 days (natalis --ics): the pass and the iCalendar text.
void BM_Ics365(benchmark::State& state) {
    const QLocale deutsch(QLocale::German);
    const double before = peakFromHere();
    qsizetype bytes = 0;
    size_t ereignisse = 0;
    for (auto _ : state) {
        const auto g = lauf().geburtstage(365, deutsch);
        bytes = talvik::natalis::kalender(g.geburtstage, QDateTime::currentDateTimeUtc()).size();
        ereignisse = g.geburtstage.size();
    }
    state.counters["grown_MB"] = residentMB("VmHWM:") - before;
    state.counters["ereignisse"] = double(ereignisse);
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_Ics365)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
