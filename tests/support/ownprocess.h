#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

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

// Runs the current function (and data row) in a fresh process of this program, started through
// `wrapper` (a command that runs the rest of its arguments, such as xvfb-run) if one is given, with
// `environment` added to this process's; on failure its output goes to the log and `output` says how
// it ended.
inline bool runInOwnProcess(QString *output, const QStringList &wrapper = {},
    const QMap<QString, QString> &environment = {}, int timeoutMs = 120000)
{
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        function += ':' + QString::fromLocal8Bit(QTest::currentDataTag());
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(kOwnProcessVariable, QString::fromLatin1(QTest::currentTestFunction()));
    // A runtime folder of its own: the single-instance server of an application test lives there, and
    // the second process must not find this one's and hand over to it.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    childEnvironment.insert("XDG_RUNTIME_DIR", runtime.path());
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        childEnvironment.insert(it.key(), it.value());
    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath() << function;
    QProcess process;
    process.setProcessEnvironment(childEnvironment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    const bool finished = process.waitForFinished(timeoutMs);
    if (!finished)
        process.kill();
    process.waitForFinished();
    const bool passed = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!passed) {
        // QtTest shortens a failure's message; the second process's whole output goes to the log.
        fprintf(
            stderr, "---- output of %s\n%s---- end\n", qPrintable(command.join(' ')), process.readAll().constData());
        *output = QString("%1 %2 (its output is above)")
                      .arg(function,
                          finished ? QString("ended with %1").arg(process.exitCode())
                                   : QString("had no end after %1 ms").arg(timeoutMs));
    }
    return passed;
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
