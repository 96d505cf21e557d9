// The log categories: quiet in a normal run, on with a logging rule, and the route by which the
// stores (which know no Qt) reach vesko.store.

#include "core/DictionaryStore.h"
#include "platform/Logging.h"

#include "../support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vesko {
namespace {

using test::LogCapture;

TEST(Logging, EveryCategoryIsQuietUntilARuleTurnsItOn) {
    if (!LogCapture::defaultsInForce()) GTEST_SKIP() << "the environment sets logging rules";
    for (const QLoggingCategory* category :
         {&lcStore(), &lcWeb(), &lcHotkey(), &lcSelection(), &lcNotify(), &lcWindows(), &lcApp()}) {
        EXPECT_FALSE(category->isDebugEnabled()) << category->categoryName();
        EXPECT_FALSE(category->isInfoEnabled()) << category->categoryName();
        EXPECT_FALSE(category->isWarningEnabled()) << category->categoryName();
        // A part that cannot work at all (a view that does not load) still says so.
        EXPECT_TRUE(category->isCriticalEnabled()) << category->categoryName();
    }
    LogCapture on(QStringLiteral("vesko.*=true"));
    for (const QLoggingCategory* category : {&lcStore(), &lcWeb(), &lcApp()}) {
        EXPECT_TRUE(category->isDebugEnabled()) << category->categoryName();
        EXPECT_TRUE(category->isWarningEnabled()) << category->categoryName();
    }
}

// A dictionary file without its tables: every lookup fails to prepare and gives nothing.
TEST(Logging, AStatementThatFailsReachesVeskoStoreOnlyWhenItIsOn) {
    const auto path = std::filesystem::temp_directory_path() / "vesko-logging-empty.sqlite";
    std::filesystem::remove(path);
    std::ofstream(path).flush(); // an empty file is an empty database
    DictionaryStore store(path.string());
    routeStoreFailures();

    struct Row {
        const char* rules; // none: the defaults of a normal run
        bool logged;
    };
    for (const Row& row :
         {Row{"", false}, Row{"vesko.store=true", true}, Row{"vesko.*=true", true},
          Row{"vesko.web=true", false}, Row{"vesko.*=true;vesko.store=false", false}}) {
        // Rules of the environment come last and win over these.
        if (!row.logged && !LogCapture::defaultsInForce()) continue;
        LogCapture capture(QString::fromLatin1(row.rules));
        EXPECT_TRUE(store.lookupChar("字").empty());
        const auto lines = capture.lines();
        if (!row.logged) {
            EXPECT_TRUE(lines.empty()) << row.rules << "\n" << capture.text();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << row.rules << "\n" << capture.text();
        EXPECT_EQ(lines[0].category, "vesko.store");
        EXPECT_EQ(lines[0].type, QtWarningMsg);
        EXPECT_EQ(lines[0].text, "vesko-logging-empty.sqlite: prepare failed (no such table: "
                                 "han_viet) in: SELECT am FROM han_viet WHERE char = ? ORDER BY "
                                 "rowid");
    }
    std::filesystem::remove(path);
}

} // namespace
} // namespace vesko
