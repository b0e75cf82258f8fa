#pragma once
// A real CUPS scheduler for tests that print: a private cupsd with a cups-pdf queue, so each job
// becomes a PDF file the test can read back with pdfinfo and pdftotext.
//
// Under ctest one scheduler serves the whole run (the fixture of `talvik_add_test(... CUPS)`);
// a test program run by hand starts a private one and stops it when the program ends.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace talvik::test {

struct CupsJob {
    int id = 0;
    std::string title;
    // "pending", "held", "processing", "stopped", "canceled", "aborted" or "completed"
    std::string state;
};

class CupsServer {
public:
    // The server of this test process. Sets CUPS_SERVER in the environment (so call it before Qt
    // Print Support looks for printers) and unsets PRINTER and LPDEST. Throws std::runtime_error
    // with the reason when no server can run.
    static CupsServer& instance();

    std::string address() const { return address_; }  // "127.0.0.1:PORT"
    std::string queue() const { return queue_; }      // a cups-pdf queue, the default destination
    // Another cups-pdf queue on the same server; returns its name.
    std::string addQueue(const std::string& name);

    // Every job the server knows, in every state, oldest first.
    std::vector<CupsJob> jobs() const;
    // Waits until a job with this title has finished (completed, canceled or aborted) and returns
    // it; throws std::runtime_error when none has within the timeout. Give every test job a title
    // of its own: tests running in parallel share the server.
    CupsJob waitForJob(const std::string& title,
                       std::chrono::seconds timeout = std::chrono::seconds(60)) const;
    // The same for the job with this id.
    CupsJob waitForJob(int id, std::chrono::seconds timeout = std::chrono::seconds(60)) const;
    // The job attributes the server keeps for a job (copies, sides, media, ...), each value as
    // CUPS writes it ("2", "two-sided-long-edge", "a,b" for several); empty for an unknown job.
    std::map<std::string, std::string> jobAttributes(int id) const;
    // The PDF cups-pdf wrote for a job; empty when there is none.
    std::filesystem::path pdfOfJob(int id) const;

    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

private:
    CupsServer() = default;
    CupsJob waitFor(const std::function<bool(const CupsJob&)>& isIt, const std::string& what,
                    std::chrono::seconds timeout) const;
    std::string dir_;  // the scheduler's configuration, spool and logs
    std::string address_;
    std::string queue_;
    bool ownsServer_ = false;  // started by this process, so stopped by it
};

struct PdfPage {
    double widthPt = 0;
    double heightPt = 0;
};
// The pages of a PDF as pdfinfo sees them.
std::vector<PdfPage> pdfPages(const std::filesystem::path& pdf);
// The text of a PDF as pdftotext extracts it, a form feed after each page.
std::string pdfText(const std::filesystem::path& pdf);
// The words on one page (1 and up) with their boxes in points, as pdftotext -bbox gives them:
// a word set across the sheet has a box wider than high.
struct PdfWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
std::vector<PdfWord> pdfWords(const std::filesystem::path& pdf, int page);

}  // namespace talvik::test
