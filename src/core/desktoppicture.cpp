#include "core/desktoppicture.h"

#include "core/corestate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>

// Before C++17 a static constexpr array needs this definition once its address is used, as
// scriptPath() does.
constexpr char DesktopPicture::kScriptName[];

namespace {

// The script's exit status for a tool it did not find, as a shell reports a missing command.
constexpr int kToolMissingStatus = 127;

void showReport(const QString &text, const QString &informativeText)
{
    // Not modal: the wallpaper engine and whatever the user is doing go on while it is read.
    CoreState::showInTurn(qApp, [text, informativeText] {
        auto *box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, CoreState::mainWindow);
        box->setInformativeText(informativeText);
        box->setModal(false);
        // Deletion on close is what lets the next waiting pop-up open, since showInTurn() listens
        // for the window's destruction.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        return static_cast<QWidget *>(box);
    });
}

QMutex g_reportLock;
bool g_reported = false;

// Hands out a reference so that setReporter() can assign through it; both users hold g_reportLock.
DesktopPicture::Reporter &reporter()
{
    static DesktopPicture::Reporter current = showReport;
    return current;
}

void reportOnce(const CommandResult &result)
{
    DesktopPicture::Reporter report;
    {
        QMutexLocker locker(&g_reportLock);
        if (g_reported)
            return;
        g_reported = true;
        // Copied under the lock and called after it is released, so a reporter may itself call
        // setReporter() without a deadlock.
        report = reporter();
    }
    const QString text = QStringLiteral("The wallpaper could not be set.");
    const QString informative = DesktopPicture::problem(result);
    // From the event loop of the GUI thread, whichever thread set the picture.
    QMetaObject::invokeMethod(
        qApp, [report, text, informative] { report(text, informative); }, Qt::QueuedConnection);
}

} // namespace

CommandResult DesktopPicture::set(const QString &filePath)
{
#ifdef Q_OS_MACOS
    const CommandResult result = CommandRunner::instance()->run(appleScriptCommand(filePath));
#else
    const CommandResult result = CommandRunner::instance()->run(scriptCommand(filePath));
#endif
    if (!result.succeeded())
        reportOnce(result);
    return result;
}

namespace {

// The script's line for a missing tool: the tool, and the package that brings it.
QRegularExpressionMatch notFound(const CommandResult &result)
{
    if (result.status != CommandResult::Finished || result.exitCode != kToolMissingStatus)
        return QRegularExpressionMatch();
    static const QRegularExpression line(
        QStringLiteral("^set-desktop-picture: (\\S+) not found(?: \\(package (\\S+)\\))?$"),
        QRegularExpression::MultilineOption);
    return line.match(QString::fromLocal8Bit(result.standardError));
}

} // namespace

QString DesktopPicture::missingTool(const CommandResult &result)
{
    return notFound(result).captured(1);
}

QString DesktopPicture::missingPackage(const CommandResult &result)
{
    const QRegularExpressionMatch match = notFound(result);
    const QString package = match.captured(2);
    return package.isEmpty() ? match.captured(1) : package;
}

QString DesktopPicture::problem(const CommandResult &result)
{
    const QString tool = missingTool(result);
    if (!tool.isEmpty()) {
        return QStringLiteral("This desktop sets its picture with %1, which is not installed. Install the package "
                              "%2 and the next wallpaper will show.")
            .arg(tool, missingPackage(result));
    }
    if (!result.started())
        return QStringLiteral("The desktop's tool could not be started: %1").arg(result.errorString);
    // The script's own last word, without its name.
    QString said = QString::fromLocal8Bit(result.standardError).trimmed().section(QLatin1Char('\n'), -1);
    said.remove(QRegularExpression(QStringLiteral("^set-desktop-picture: ")));
    if (said.isEmpty())
        said = result.status == CommandResult::Finished ? QStringLiteral("it ended with status %1").arg(result.exitCode)
                                                        : QStringLiteral("it did not end normally");
    return QStringLiteral("The desktop's tool did not take the picture: %1").arg(said);
}

DesktopPicture::Reporter DesktopPicture::setReporter(Reporter replacement)
{
    // An empty replacement brings back the message box. Clearing the flag lets the next failure be
    // reported again, and the returned reporter allows the caller to restore it.
    QMutexLocker locker(&g_reportLock);
    Reporter previous = reporter();
    reporter() = replacement ? std::move(replacement) : Reporter(showReport);
    g_reported = false;
    return previous;
}

QString DesktopPicture::appleScript(const QString &filePath)
{
    QString quoted = filePath;
    // Backslashes go first; otherwise those added before quotes would be doubled and the quote
    // would end the AppleScript string early. A name a"b\c becomes a\"b\\c.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    const QStringList lines = {
        QStringLiteral("tell application \"System Events\""),
        QStringLiteral("set theDesktops to a reference to every desktop"),
        QStringLiteral("repeat with x from 1 to (count theDesktops)"),
        QStringLiteral("set picture of item x of the theDesktops to \"%1\"").arg(quoted),
        QStringLiteral("end repeat"),
        QStringLiteral("end tell"),
    };
    return lines.join(QLatin1Char('\n'));
}

Command DesktopPicture::appleScriptCommand(const QString &filePath)
{
    Command command;
    command.program = QStringLiteral("osascript");
    // The whole script travels as one argument, line breaks included.
    command.arguments = QStringList {QStringLiteral("-e"), appleScript(filePath)};
    return command;
}

QString DesktopPicture::scriptPath()
{
    // applicationDirPath() needs the application object to exist already.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kScriptName);
}

Command DesktopPicture::scriptCommand(const QString &filePath)
{
    // Run through the system shell as an interpreter of the file, so the script need not be executable
    // where it was installed; the path reaches it as $1, never as shell text.
    Command command;
    command.program = QStringLiteral("/bin/sh");
    command.arguments = QStringList {scriptPath(), filePath};
    return command;
}
