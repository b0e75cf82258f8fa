// Natalis over a large office: the list fill and the greeting pass over an address table of
// 100,000 clients with 50,000 further persons, made once with Tabsmith's exports and the engine.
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
#include "birthday/natalisdaten.h"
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
        std::filesystem::create_directories(dir_);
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
    std::string root_, dir_;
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

// Opening the tables and the fill, as at start-up; grown_MB is how far the process's resident
// memory rose above what it held before.
void BM_OeffnenUndFuellen(benchmark::State& state) {
    const std::string& dir = Grossbuero::instance().dir();
    const QLocale deutsch(QLocale::German);
    qsizetype zeilen = 0;
    const double before = peakFromHere();
    for (auto _ : state) {
        talvik::natalis::GebDatenbank db(QString::fromStdString(dir));
        db.oeffnen();
        zeilen = talvik::natalis::fuellenListe(db.Table1(), db.Table2(), kHeute, 7, deutsch).size();
    }
    state.counters["grown_MB"] = residentMB("VmHWM:") - before;
    state.counters["zeilen"] = double(zeilen);
    state.counters["records/s"] =
        benchmark::Counter(double(kKunden + kWeitere), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OeffnenUndFuellen)->Unit(benchmark::kMillisecond)->UseRealTime();

// A refill over open tables (after the settings command).
void BM_Fuellen(benchmark::State& state) {
    talvik::natalis::GebDatenbank db(QString::fromStdString(Grossbuero::instance().dir()));
    db.oeffnen();
    const QLocale deutsch(QLocale::German);
    for (auto _ : state) {
        benchmark::DoNotOptimize(talvik::natalis::fuellenListe(db.Table1(), db.Table2(), kHeute, 7, deutsch));
    }
}
BENCHMARK(BM_Fuellen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The greeting pass (which numbers, without writing the spool files).
void BM_Gruesse(benchmark::State& state) {
    const std::string& dir = Grossbuero::instance().dir();
    const double before = peakFromHere();
    talvik::natalis::GebDatenbank db(QString::fromStdString(dir));
    db.oeffnen();
    size_t n = 0;
    for (auto _ : state) n = talvik::natalis::gruesse(db.Table1(), db.Table2(), kHeute).size();
    state.counters["grown_MB"] = residentMB("VmHWM:") - before;
    state.counters["gruesse"] = double(n);
}
BENCHMARK(BM_Gruesse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
