#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class QMessageLogContext;

// The start-up sequence that main() runs before the event loop.
int runProgram(int argc, char **argv);

void initializeQt();
void initializeApp();
int macStart(int argc, char **argv);
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
void pullOtherInstanceToFront();

namespace Startup {
// The argument vector handed to the application object: the given arguments, then
// "-platformpluginpath" and the plug-in folder beside the executable's folder.
QList<QByteArray> extendedArguments(int argc, char **argv, const QString &executableDir);
QString pluginPath(const QString &executableDir);
QString executableDir(const char *argv0);
// Whether the previous run ended without the quit handler; read by initializeApp, reported once this
// process knows it is the running instance.
extern bool crashedAtStart;
// Reports a crash of the previous run, once, and marks this run as running: the quit handler clears
// the mark, so a run that ends any other way is reported at the next start.
void reportCrashAndMarkRunning();
} // namespace Startup
