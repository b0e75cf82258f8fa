#pragma once
// What the crash writer does to its table, step by step, shared with the test that kills it, so
// that the test knows every state the table went through and which of them were made durable.

#include <map>
#include <string>
#include <vector>

namespace crashtest {

struct Row {
    int id = 0;
    std::string name, city, note;
    bool operator==(const Row&) const = default;
};
using Rows = std::map<int, Row>;

struct Step {
    enum Kind { create, post, edit, erase, flush, rewrite, protect, close } kind;
    Row row;               // post, edit: the record as it is afterwards; erase: its id
    std::string password;  // protect: the new password
};

// A keyed table with a secondary index (and a memo field when 'blob'): posts in bursts, edits
// that move records in the secondary index, deletes, a whole rewrite, more posts.
inline std::vector<Step> tableSteps(bool blob) {
    std::vector<Step> s{{Step::create, {}, {}}};
    auto row = [&](int id, int version) {
        static const char* cities[] = {"Bremen", "Aachen", "Kiel", "Ulm", "Hagen", "Zwickau", "Essen"};
        Row r{id, "Name " + std::to_string(id * 7 % 101) + (version ? " v" + std::to_string(version) : ""),
              cities[(id + version) % 7], ""};
        if (blob)
            r.note = std::string(static_cast<size_t>(id % 3 == 0 ? 3000 : 40 + id),
                                 static_cast<char>('a' + id % 26));
        return r;
    };
    for (int i = 0; i < 24; ++i) s.push_back({Step::post, row((i * 37) % 97 + 1, 0), {}});
    s.push_back({Step::flush, {}, {}});
    for (int i = 24; i < 48; ++i) s.push_back({Step::post, row((i * 37) % 97 + 1, 0), {}});
    s.push_back({Step::flush, {}, {}});
    for (int i = 0; i < 48; i += 5) s.push_back({Step::edit, row((i * 37) % 97 + 1, 1), {}});
    s.push_back({Step::flush, {}, {}});
    for (int i = 2; i < 48; i += 6) s.push_back({Step::erase, {(i * 37) % 97 + 1, "", "", ""}, {}});
    s.push_back({Step::flush, {}, {}});
    s.push_back({Step::rewrite, {}, {}});
    for (int i = 48; i < 54; ++i) s.push_back({Step::post, row((i * 37) % 97 + 1, 0), {}});
    s.push_back({Step::flush, {}, {}});
    s.push_back({Step::close, {}, {}});
    return s;
}

// A table without blobs (so that pxlib reads it) protected with a password, then with another.
inline std::vector<Step> passwordSteps() {
    std::vector<Step> s{{Step::create, {}, {}}};
    for (int id = 1; id <= 60; ++id)
        s.push_back({Step::post, {id, "Kunde " + std::to_string(id), id % 2 ? "Bonn" : "Trier", ""}, {}});
    s.push_back({Step::close, {}, {}});
    s.push_back({Step::protect, {}, "Geheim"});
    s.push_back({Step::protect, {}, "Anders"});
    return s;
}

// The table each scenario writes; a dBase table keys its records by the id as text.
inline std::string tableFile(const std::string& scenario) {
    return scenario == "dbase" ? "Kunden.dbf" : "Kunden.db";
}
inline std::string dbaseKey(int id) {
    std::string k = std::to_string(id);
    return std::string(8 - k.size(), '0') + k;
}

// The records after each step: states[k] is the table after steps 0..k-1 (states[0]: none yet).
inline std::vector<Rows> statesOf(const std::vector<Step>& steps) {
    std::vector<Rows> states{Rows{}};
    for (const Step& st : steps) {
        Rows r = states.back();
        if (st.kind == Step::post || st.kind == Step::edit) r[st.row.id] = st.row;
        if (st.kind == Step::erase) r.erase(st.row.id);
        states.push_back(std::move(r));
    }
    return states;
}

// The password the table has after each step ("" none), like statesOf.
inline std::vector<std::string> passwordsOf(const std::vector<Step>& steps) {
    std::vector<std::string> out{""};
    for (const Step& st : steps) out.push_back(st.kind == Step::protect ? st.password : out.back());
    return out;
}

}  // namespace crashtest
