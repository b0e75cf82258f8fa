/*
 * Helpers for the qrptool commands: starting a Qt GUI application whose critical messages carry
 * the command's name, loading a report so that any error names its file, creating an output
 * folder, naming numbered page files and printing the closing count.
 */
#include "tools/qrptool/report.h"

#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/core/error.h"

namespace qrptool {

std::unique_ptr<QGuiApplication> startGuiApplication(const std::string& command) {
    // The message handler is a captureless lambda, so the prefix it prints lives in a static; each
    // call overwrites it, and the last command's name is the one printed.
    static std::string prefix;
    prefix = "qrptool " + command + ": ";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only critical and fatal messages are printed; debug, info and warning messages are dropped.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << prefix << message.toStdString() << "\n";
    });
    // The handler and platform are set even when an application exists already; then nothing is
    // created and the caller gets null.
    if (QGuiApplication::instance()) return nullptr;
    // QGuiApplication keeps references to argc and argv, so they are statics that outlive it.
    static int argc = 1;
    static char name[] = "qrptool";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

void rethrowNaming(const std::string& path, const talvik::Error& e) {
    std::string what = e.what();
    if (what.find(path) != std::string::npos) throw e;
    throw talvik::Error(e.kind(), path + ": " + what);
}

std::unique_ptr<talvik::TQRPageList> loadReport(const std::string& path) {
    auto list = std::make_unique<talvik::TQRPageList>();
    try {
        list->LoadFromFile(path);
    } catch (const talvik::Error& e) {
        rethrowNaming(path, e);
    }
    return list;
}

void makeFolder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw talvik::Error(talvik::Error::Kind::Io, "cannot create " + dir + ": " + ec.message());
}

std::string pageFile(const std::string& dir, int32_t n, const char* ext) {
    char name[32];
    // The number is padded to four digits: page 7 with "png" gives page-0007.png, and page 12345
    // gives page-12345.png.
    std::snprintf(name, sizeof name, "page-%04d.%s", int(n), ext);
    return (std::filesystem::path(dir) / name).string();
}

void printWritten(int32_t pages, const std::string& where) {
    std::cout << pages << (pages == 1 ? " page" : " pages") << " written to " << where << "\n";
}

}  // namespace qrptool
