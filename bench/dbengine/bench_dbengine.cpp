// Appending address-shaped records to a keyed, protected table and reading them back in the
// case-insensitive name index order.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dbengine/table.h"

using namespace talvik;
using namespace std::chrono;
using enum TFieldType;
using enum TIndexOption;

namespace {

constexpr int kRecords = 100'000;
constexpr const char* kPassword = "bench-password";

std::string scratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/bench-dbengine-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

void defineAddressTable(Table& t) {
    auto& f = t.FieldDefs();
    f.Clear();
    f.Add("LftNr", ftInteger, 0, true);
    f.Add("KundenNr", ftInteger);
    f.Add("Name", ftString, 80);
    f.Add("Vorname", ftString, 20);
    f.Add("Mitarbeiter", ftSmallint);
    f.Add("Gebtag", ftDate);
    for (auto [name, size] : {std::pair{"Anschrift1", 80},
                              {"Anschrift2", 80},
                              {"Land", 3},
                              {"PLZ", 5},
                              {"Stadt", 40},
                              {"StrassePost", 80},
                              {"LandPost", 3},
                              {"PLZPost", 5},
                              {"StadtPost", 40},
                              {"Vorwahl1", 8},
                              {"Telefon1", 25},
                              {"Vorwahl2", 8},
                              {"Telefon2", 25},
                              {"Mobil", 30},
                              {"Vorwahl3", 8},
                              {"Fax", 30},
                              {"Fax2", 30}})
        f.Add(name, ftString, size);
    f.Add("Gewerbe", ftBoolean);
    for (auto [name, size] : {std::pair{"BLZ", 11},
                              {"Konto", 34},
                              {"IBAN_1", 34},
                              {"BIC_1", 11},
                              {"IBAN_2", 34},
                              {"BIC_2", 11},
                              {"Merkmal", 5},
                              {"Bemerkung", 160},
                              {"Anrede", 15},
                              {"Kontaktname", 80},
                              {"Funktion", 80}})
        f.Add(name, ftString, size);
    f.Add("Aktiv", ftBoolean);
    f.Add("Aktdatum", ftDateTime);
    for (auto [name, size] : {std::pair{"Email", 255},
                              {"Email2", 255},
                              {"Internet", 255},
                              {"Datenfeld1", 30},
                              {"Datenfeld2", 30},
                              {"Datenfeld3", 30},
                              {"Datenfeld4", 30}})
        f.Add(name, ftString, size);
    f.Add("Datenfeld5", ftInteger);
    f.Add("Datenfeld6", ftInteger);
    f.Add("Memo", ftMemo, 1);
    f.Add("Image", ftGraphic, 1);
    f.Add("Kapital", ftCurrency);
    f.Add("Depotwert", ftCurrency);
    f.Add("Gebuehr", ftCurrency);
    for (int i = 1; i <= 10; ++i) f.Add("Aufgabe" + std::to_string(i), ftBoolean);
    f.Add("Lieferant", ftBoolean);
    f.Add("Titel", ftString, 20);
    auto& x = t.IndexDefs();
    x.Clear();
    x.Add("LftNr", "LftNr", {ixPrimary, ixUnique});
    x.Add("IKundenNr", "KundenNr", {ixCaseInsensitive});
    x.Add("ILftNr", "LftNr", {ixCaseInsensitive});
    x.Add("IName", "Name;Vorname;Gebtag", {ixCaseInsensitive});
    x.Add("Telefon", "Vorwahl1;Telefon1", {ixCaseInsensitive});
    x.Add("IGebtag", "Gebtag;Name", {ixCaseInsensitive});
    x.Add("IMerkmal", "Merkmal;Name", {ixCaseInsensitive});
    x.Add("IMobil", "Vorwahl2;Telefon2", {ixCaseInsensitive});
    x.Add("IPLZ", "Land;Plz;Anschrift2", {ixCaseInsensitive});
    x.Add("IVorname", "Vorname;Name", {ixCaseInsensitive});
}

const char* const kNames[] = {"Berger",  "müller", "Schmidt", "schneider",
                              "Fischer", "WEBER",  "Meyer",   "wagner"};

struct Fixture {
    std::string dir = scratchDir();
    Session session;
    Fixture() { session.AddPassword(kPassword); }
    ~Fixture() { std::filesystem::remove_all(dir); }

    void createProtected() {
        Table t(&session);
        t.SetDatabaseName(dir);
        t.SetTableName("adressen.DB");
        defineAddressTable(t);
        t.CreateTable();
        DbiDoRestructure(DatabaseHandle{dir, &session},
                         CRTblDesc{"adressen.DB", "PARADOX", kPassword, true, true});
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
            lftNr.SetAsInteger(i);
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
        size_t bytes = 0;
        TField& name = t.FieldByName("Name");
        for (t.First(); !t.Eof(); t.Next()) {
            bytes += name.AsString().size();
            ++read;
        }
        benchmark::DoNotOptimize(bytes);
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
BENCHMARK_MAIN();
