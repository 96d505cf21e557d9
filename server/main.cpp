// vesko-service: the local web service of Vesko (study sync, usage statistics, translation
// memory, the lesson feed, stroke data and the update feed), plus its admin commands.

#include "CommandLine.h"
#include "Database.h"
#include "HttpService.h"
#include "TokenStore.h"
#include "TranslationStore.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#ifndef VESKO_VERSION
#error "VESKO_VERSION must be defined"
#endif

using namespace vesko::service;

namespace {

// One queued phrase per line, as `translation set` takes it. A backslash or a control
// character (a line break above all) is written as a C escape, the way bash's $'...' reads
// it back, so that every phrase stays on its own line.
std::string queueLine(const std::string& zh) {
    std::string out;
    for (char ch : zh) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[5];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

int serve(const CommandLine& cl) {
    // The handlers run on the server's worker threads; SIGTERM and SIGINT are taken by one
    // waiting thread instead, which stops the server from outside a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Database db(cl.dbPath);
    LessonFeed lessons = LessonFeed::load(cl.lessonsPath);
    ServiceConfig config{cl.updateVersion, cl.updateUrl};
    if (cl.syncReplyBudget) config.syncReplyBudget = *cl.syncReplyBudget;
    HttpService service(db, std::move(lessons), StrokeData(cl.strokeDataDir), std::move(config),
                        systemClock());
    GuardedServer& server = service.server();

    int port = cl.port;
    if (port == 0) {
        port = server.bindToAnyPort(cl.host);
        if (port < 0) throw std::runtime_error("cannot listen on " + cl.host);
    } else if (!server.bindToPort(cl.host, port)) {
        throw std::runtime_error("cannot listen on " + cl.host + ":" + std::to_string(port));
    }

    std::atomic<bool> listening{true};
    std::atomic<bool> signalled{false};
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        signalled = true;
        // The accept loop may not have started yet; stop() is only heard once it has.
        while (listening && !server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.stop();
    });

    std::cout << "listening on http://" << cl.host << ":" << port << std::endl;
    bool ok = server.listen_after_bind();
    listening = false;
    if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM); // wakes the waiter
    waiter.join();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine cl;
    try {
        cl = parseCommandLine(args, Defaults{defaultDatabasePath(), VESKO_DEFAULT_LESSONS,
                                             VESKO_DEFAULT_STROKE_DATA, VESKO_VERSION});
    } catch (const UsageError& e) {
        std::cerr << "vesko-service: " << e.what() << "\n" << kUsage;
        return 2;
    }
    try {
        switch (cl.command) {
        case Command::help:
            std::cout << kUsage;
            return 0;
        case Command::serve:
            return serve(cl);
        case Command::tokenCreate: {
            Database db(cl.dbPath);
            std::cout << TokenStore(db, systemClock()).create(cl.account) << std::endl;
            return 0;
        }
        case Command::translationSet: {
            Database db(cl.dbPath);
            TranslationStore(db, systemClock()).set(cl.zh, Translation{cl.vi, cl.model});
            return 0;
        }
        case Command::translationQueue: {
            Database db(cl.dbPath);
            for (const std::string& zh : TranslationStore(db, systemClock()).queued())
                std::cout << queueLine(zh) << '\n';
            std::cout.flush();
            return 0;
        }
        }
    } catch (const std::exception& e) {
        std::cerr << "vesko-service: " << e.what() << "\n";
        return 1;
    }
    return 1;
}
