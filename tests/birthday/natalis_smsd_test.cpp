// The greetings as the SMS gateway itself reads them: a private smsd (SMS Server Tools 3) with its
// modem switched off watches the spool folder that natalis --sms writes into. What it moves on
// and the PDU it would send show how it understood each file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/birthday/natalis_fixture.h"
#include "tests/tools/run_program.h"

extern char** environ;

namespace {

using natalis_test::adresse;
using natalis_test::mitTelefon;
using natalis_test::person;
using ::testing::HasSubstr;

// smsd in terminal mode on folders of its own, stopped by its process id.
class SmsGateway {
public:
    explicit SmsGateway(const std::string& dir) : dir_(dir) {
        for (const char* sub : {"outgoing", "checked", "failed", "sent", "incoming"})
            std::filesystem::create_directories(dir + "/" + sub);
        std::ofstream(dir + "/modem");
        std::ofstream(dir + "/smsd.conf") << "devices = GSM1\n"
                                          << "outgoing = " << dir << "/outgoing\n"
                                          << "checked = " << dir << "/checked\n"
                                          << "failed = " << dir << "/failed\n"
                                          << "sent = " << dir << "/sent\n"
                                          << "incoming = " << dir << "/incoming\n"
                                          << "logfile = " << dir << "/smsd.log\n"
                                          << "loglevel = 7\n"
                                          << "infofile = " << dir << "/smsd.working\n"
                                          << "pidfile = " << dir << "/smsd.pid\n"
                                          << "delaytime = 1\n\n"
                                          << "[GSM1]\n"
                                          << "device = " << dir << "/modem\n"
                                          << "modem_disabled = yes\n"
                                          << "incoming = no\n";
        const std::string conf = "-c" + dir + "/smsd.conf";
        std::vector<char*> argv = {const_cast<char*>("smsd"), const_cast<char*>("-t"),
                                   const_cast<char*>(conf.c_str()), nullptr};
        if (::posix_spawnp(&pid_, "smsd", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~SmsGateway() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool running() const { return pid_ > 0; }
    std::string outgoing() const { return dir_ + "/outgoing"; }
    std::string log() const { return talvik::test::slurp(dir_ + "/smsd.log"); }

    // Waits until the log holds `count` matches of `pattern`.
    bool waitForLog(const std::regex& pattern, size_t count,
                    std::chrono::seconds timeout = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            const std::string l = log();
            if (size_t(std::distance(std::sregex_iterator(l.begin(), l.end(), pattern),
                                     std::sregex_iterator())) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

// The text of a GSM 7-bit user data field as smsd decodes it.
std::string decode7bit(const std::string& hex, const std::string& scratch) {
    const talvik::test::Result r = talvik::test::runProgram("smsd", {"-D" + hex}, scratch);
    return r.out;
}

class NatalisSmsd : public natalis_test::NatalisTest {};

TEST_F(NatalisSmsd, GatewayTakesEveryGreetingWithItsNumberAndText) {
    SmsGateway gateway(file("gateway"));
    ASSERT_TRUE(gateway.running());
    // Written before natalis runs: a hidden file in the folder is left alone by the gateway, as our
    // temporaries are until they get their name.
    std::ofstream(gateway.outgoing() + "/.natalis-halb") << "To: 491711234567\n";

    tabellen({mitTelefon(adresse(2, "Anna", "Berger", "1971-03-15"), "0171", "1234567")},
             {person(2, "Lisa", "2012-03-15", "0172 98765-43")});
    einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + gateway.outgoing() +
                  "\nSMSTEXT=Herzlichen Glückwunsch zu Ihrem Jahrestage");
    std::filesystem::create_directories(file("scratch"));
    const talvik::test::Result r =
        talvik::test::runProgram(NATALIS_BIN, {"--sms", "--date", "2024-03-15"}, file("scratch"));
    ASSERT_EQ(r.status, 0) << r.err;

    // Both files pass the gateway's check with the numbers natalis meant.
    ASSERT_TRUE(
        gateway.waitForLog(std::regex("SMS To: 49(1711234567|1729876543)\\. Moved file [^\\n]*/natalis-"), 2))
        << gateway.log();
    // The first one goes to the (switched-off) modem: 42 characters, "ü" one of them, and no line
    // break after the text.
    const std::regex pdu(
        "PDU to (49\\d+): AT\\+CMGS=\\d+ 0011000C91[0-9A-F]{12}0000FF([0-9A-F]{2})([0-9A-F]+)");
    ASSERT_TRUE(gateway.waitForLog(pdu, 1)) << gateway.log();
    const std::string l = gateway.log();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(l, m, pdu));
    EXPECT_EQ(std::stoi(m[2].str(), nullptr, 16), 42);
    // smsd -D prints the text in ISO-8859-1, and a line break of its own.
    EXPECT_EQ(decode7bit(m[3].str(), file("scratch")),
              "Herzlichen Gl\xFC"
              "ckwunsch zu Ihrem Jahrestage\n");
    EXPECT_TRUE(std::filesystem::exists(gateway.outgoing() + "/.natalis-halb"));
    EXPECT_THAT(l, ::testing::Not(HasSubstr("natalis-halb")));
}

}  // namespace
