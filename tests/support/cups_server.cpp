/*
 * Gives the tests a CUPS scheduler to print to. instance() reuses a running fixture found in
 * TALVIK_CUPS_FIXTURE_DIR, or starts one with the fixture script in a new temporary folder, and
 * then points CUPS_SERVER at it. The fixture's folder holds files whose first lines give its
 * address, its queue and the scheduler's pid. Each job query opens its own HTTP connection, and
 * waitFor polls jobs() every 100 ms until a matching job reaches a final state. Helpers then find
 * the PDF written for a job and read its page sizes, text and word boxes through pdfinfo and
 * pdftotext.
 */
#include "tests/support/cups_server.h"

#include <cups/cups.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace talvik::test {
namespace {

// Wraps the word in single quotes and turns each quote inside it into '\'' (close, escaped quote,
// reopen), so the shell sees one word: it's becomes 'it'\''s'.
std::string shellWord(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command and returns what it printed; throws when it fails.
std::string run(const std::string& command) {
    // stderr is merged into the pipe so that a failing command's messages end up in the exception
    // text.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    std::array<char, 4096> buffer;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
    // release() hands the FILE to pclose here, so the unique_ptr does not close it a second time;
    // any non-zero exit status counts as failure.
    const int status = ::pclose(pipe.release());
    if (status != 0) throw std::runtime_error(command + " failed: " + out);
    return out;
}

// Gives an empty string when the file is missing or empty, which fixtureRuns treats as "not
// running".
std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The fixture's scheduler, when its folder names one whose process still runs.
bool fixtureRuns(const std::string& dir) {
    const std::string address = firstLine(dir + "/address");
    const std::string pid = firstLine(dir + "/cupsd.pid");
    // Signal 0 only checks that the process exists and sends nothing.
    return !address.empty() && !pid.empty() && ::kill(std::stoi(pid), 0) == 0;
}

// These names are the ones waitFor compares against; a value outside the listed states gives
// "unknown".
const char* stateName(ipp_jstate_t state) {
    switch (state) {
        case IPP_JSTATE_PENDING:
            return "pending";
        case IPP_JSTATE_HELD:
            return "held";
        case IPP_JSTATE_PROCESSING:
            return "processing";
        case IPP_JSTATE_STOPPED:
            return "stopped";
        case IPP_JSTATE_CANCELED:
            return "canceled";
        case IPP_JSTATE_ABORTED:
            return "aborted";
        case IPP_JSTATE_COMPLETED:
            return "completed";
    }
    return "unknown";
}

}  // namespace

CupsServer& CupsServer::instance() {
    // Stopped, when this process started it, as the program ends.
    static const std::unique_ptr<CupsServer> server = [] {
        std::unique_ptr<CupsServer> owner(new CupsServer);
        CupsServer& s = *owner;
        s.dir_ = TALVIK_CUPS_FIXTURE_DIR;
        if (!fixtureRuns(s.dir_)) {
            // mkdtemp rewrites the XXXXXX in place, which is why it gets the string's writable
            // buffer.
            std::string pattern = std::filesystem::temp_directory_path() / "talvik-cups-XXXXXX";
            if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for cupsd");
            s.dir_ = pattern;
            // Only a server started here is stopped and has its folder removed by the destructor.
            s.ownsServer_ = true;
            run(shellWord(TALVIK_CUPS_SCRIPT) + " start " + shellWord(s.dir_));
        }
        s.address_ = firstLine(s.dir_ + "/address");
        s.queue_ = firstLine(s.dir_ + "/queue");
        return owner;
    }();
    ::setenv("CUPS_SERVER", server->address_.c_str(), 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
    return *server;
}

// A reused fixture is left running. Errors from the stop script are swallowed because this runs
// while the program exits.
CupsServer::~CupsServer() {
    if (!ownsServer_) return;
    try {
        run(shellWord(TALVIK_CUPS_SCRIPT) + " stop " + shellWord(dir_));
    } catch (const std::exception&) {
        // Nothing to report to at exit; the folder goes anyway.
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string CupsServer::addQueue(const std::string& name) {
    run(shellWord(TALVIK_CUPS_SCRIPT) + " add-queue " + shellWord(dir_) + " " + shellWord(name));
    return name;
}

namespace {
using Connection = std::unique_ptr<http_t, void (*)(http_t*)>;

// The address is split at its last colon, so "localhost:6310" becomes host "localhost" and port
// 6310. The connection is unencrypted and blocking, with a 10,000 ms timeout.
Connection connect(const std::string& address) {
    const auto colon = address.rfind(':');
    http_t* http = httpConnect2(address.substr(0, colon).c_str(), std::stoi(address.substr(colon + 1)),
                                nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (!http) throw std::runtime_error("cannot reach cupsd at " + address);
    return Connection(http, httpClose);
}
}  // namespace

std::vector<CupsJob> CupsServer::jobs() const {
    const Connection http = connect(address_);
    cups_job_t* list = nullptr;
    // CUPS_WHICHJOBS_ALL includes finished jobs, which waitFor depends on; a null destination asks
    // for the jobs of every queue.
    const int n = cupsGetJobs2(http.get(), &list, nullptr, 0, CUPS_WHICHJOBS_ALL);
    std::vector<CupsJob> out;
    for (int i = 0; i < n; ++i)
        out.push_back({list[i].id, list[i].title ? list[i].title : "", stateName(list[i].state)});
    cupsFreeJobs(n, list);
    return out;
}

std::map<std::string, std::string> CupsServer::jobAttributes(int id) const {
    const Connection http = connect(address_);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://" + address_ + "/jobs/" + std::to_string(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    std::map<std::string, std::string> out;
    ipp_t* response = cupsDoRequest(http.get(), request, "/");
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        // Keeps only named attributes in the job group. Each value is turned into text in a
        // 2048-byte buffer.
        if (!ippGetName(a) || ippGetGroupTag(a) != IPP_TAG_JOB) continue;
        std::array<char, 2048> value;
        ippAttributeString(a, value.data(), value.size());
        out[ippGetName(a)] = value.data();
    }
    ippDelete(response);
    return out;
}

CupsJob CupsServer::waitForJob(const std::string& title, std::chrono::seconds timeout) const {
    return waitFor([&](const CupsJob& job) { return job.title == title; }, "titled \"" + title + "\"",
                   timeout);
}

CupsJob CupsServer::waitForJob(int id, std::chrono::seconds timeout) const {
    return waitFor([&](const CupsJob& job) { return job.id == id; }, std::to_string(id), timeout);
}

// seen holds the last state of a matching job, so the timeout message says how far it got. The
// deadline is checked only after a full scan, so a job that finishes just before the timeout is
// still returned.
CupsJob CupsServer::waitFor(const std::function<bool(const CupsJob&)>& isIt, const std::string& what,
                            std::chrono::seconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string seen = "no job";
    for (;;) {
        for (const CupsJob& job : jobs()) {
            if (!isIt(job)) continue;
            seen = "job " + std::to_string(job.id) + " " + job.state;
            if (job.state == "completed" || job.state == "canceled" || job.state == "aborted") return job;
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("no finished print job " + what + " (" + seen + ")");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::filesystem::path CupsServer::pdfOfJob(int id) const {
    // cups-pdf writes into the submitting user's ~/PDF, or its spool for anonymous jobs.
    std::vector<std::filesystem::path> folders{"/var/spool/cups-pdf/ANONYMOUS"};
    if (const passwd* pw = ::getpwuid(::getuid()))
        folders.insert(folders.begin(), std::string(pw->pw_dir) + "/PDF");
    const std::string suffix = "job_" + std::to_string(id) + ".pdf";
    for (const auto& folder : folders) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            // The name must end in job_<id>.pdf and be either exactly that or have '-' just before
            // it, so a name such as xjob_1.pdf is not taken for job 1; an empty path means no file
            // matched.
            if (name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                (name.size() == suffix.size() || name[name.size() - suffix.size() - 1] == '-'))
                return entry.path();
        }
    }
    return {};
}

std::vector<PdfPage> pdfPages(const std::filesystem::path& pdf) {
    // Giving -f and -l makes pdfinfo print a size line for each page instead of only the first.
    // The regex takes the width and height in points.
    const std::string info = run("pdfinfo -f 1 -l 100000 " + shellWord(pdf.string()));
    static const std::regex pageSize(R"(Page\s+\d+\s+size:\s+([\d.]+)\s+x\s+([\d.]+)\s+pts)");
    std::vector<PdfPage> pages;
    for (std::sregex_iterator it(info.begin(), info.end(), pageSize), end; it != end; ++it)
        pages.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    return pages;
}

std::string pdfText(const std::filesystem::path& pdf) {
    return run("pdftotext " + shellWord(pdf.string()) + " -");
}

std::vector<PdfWord> pdfWords(const std::filesystem::path& pdf, int page) {
    const std::string n = std::to_string(page);
    // -bbox prints HTML with one word element per word, limited here to the one page asked for.
    // The word text is kept as it appears, without decoding HTML entities.
    const std::string html =
        run("pdftotext -bbox -f " + n + " -l " + n + " " + shellWord(pdf.string()) + " -");
    static const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<PdfWord> words;
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
        words.push_back(
            {(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return words;
}

}  // namespace talvik::test
