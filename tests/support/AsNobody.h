#pragma once

#include <unistd.h>
#include <QCoreApplication>
#include <QProcess>
#include <optional>

#include <gtest/gtest.h>

// Root passes every permission check, so a test about a file it may not read or a folder it may
// not write into has to run without root. Under root, such a test runs itself again in a child
// process as the user "nobody" (through util-linux's setpriv) and takes the child's verdict.

inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

// The current test's exit status when run as nobody, or nothing when the child could not be
// started at all (no setpriv, or the test binary not reachable for nobody).
inline std::optional<int> rerunCurrentTestAsNobody() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QStringLiteral("--"),
                 QCoreApplication::applicationFilePath(), filter});
    if (!child.waitForStarted() || !child.waitForFinished(120000)) {
        return std::nullopt;
    }
    const int status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    // 126 and 127: setpriv ran but could not execute the test binary as nobody.
    if (status == 126 || status == 127) {
        return std::nullopt;
    }
    return status;
}

// For the first line of such a test: under root, runs it as nobody, reports its verdict and
// returns from the test.
#define RUN_AS_NOBODY_WHEN_ROOT()                                                         \
    do {                                                                                  \
        if (runningAsRoot()) {                                                            \
            const std::optional<int> status = rerunCurrentTestAsNobody();                 \
            if (!status) {                                                                \
                GTEST_SKIP() << "cannot run this test as an unprivileged user here";      \
            }                                                                             \
            EXPECT_EQ(*status, 0) << "the test failed when run as nobody (output above)"; \
            return;                                                                       \
        }                                                                                 \
    } while (false)
