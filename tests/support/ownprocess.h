#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

namespace TestSupport {

// Some behaviour lasts as long as the process (a one-per-process object that stops for good, the very
// first start of an account): a test of it must not share its process with the functions that ran
// before it. Such a function starts with PANORELL_RUN_IN_OWN_PROCESS(): in the test program it runs
// the program again for this one function (in a home of its own, as every test process has) and
// passes or fails with it; in that second process the function body runs.
const char kOwnProcessVariable[] = "PANORELL_TEST_OWN_PROCESS";

inline bool inOwnProcess()
{
    return qEnvironmentVariable(kOwnProcessVariable) == QLatin1String(QTest::currentTestFunction());
}

// Runs the current function (and data row) in a fresh process of this program; its output on failure.
inline bool runInOwnProcess(QString *output, int timeoutMs = 120000)
{
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        function += ':' + QString::fromLocal8Bit(QTest::currentDataTag());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kOwnProcessVariable, QString::fromLatin1(QTest::currentTestFunction()));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {function});
    const bool finished = process.waitForFinished(timeoutMs);
    if (!finished)
        process.kill();
    process.waitForFinished();
    *output = QString::fromLocal8Bit(process.readAll());
    if (!finished)
        output->prepend(QString("no end after %1 ms\n").arg(timeoutMs));
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace TestSupport

#define PANORELL_RUN_IN_OWN_PROCESS()                                                                                  \
    do {                                                                                                               \
        if (!TestSupport::inOwnProcess()) {                                                                            \
            QString ownProcessOutput;                                                                                  \
            QVERIFY2(TestSupport::runInOwnProcess(&ownProcessOutput), qPrintable(ownProcessOutput));                   \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
