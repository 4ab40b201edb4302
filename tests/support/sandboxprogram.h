#pragma once

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// Runs the real program in a home of its own: a temporary HOME with its documents folder and XDG
// folders, the offscreen platform, and the D-Bus session of the test (tests/support/hermetic-run).
// Several SandboxPrograms may share one home to exercise a second start.
class SandboxProgram
{
public:
    SandboxProgram();
    // Shares `other`'s home; `other` must outlive this one.
    explicit SandboxProgram(const SandboxProgram &other);
    ~SandboxProgram();

    QString rootPath() const { return m_root; }
    QString homePath() const { return m_root + "/home"; }
    QString documentsPath() const { return homePath() + "/Documents"; }
    QString dataFolder() const { return documentsPath() + "/Panorell"; }
    QString playlistFolder() const { return documentsPath() + "/Panorell Playlist"; }
    QString logPath() const { return dataFolder() + "/log.txt"; }
    QString configPath() const { return m_root + "/config"; }
    QString settingsPath() const;

    // The program's own settings file, read and written from outside while it is not running.
    void setSetting(const QString &key, const QVariant &value);
    QVariant setting(const QString &key) const;

    QProcessEnvironment environment() const;
    void setEnvironmentValue(const QString &name, const QString &value);

    bool start(const QStringList &arguments = {});
    // Waits until the program has become the running instance: it marks itself in its settings and its
    // single-instance server listens, so that a second start now finds it.
    bool waitUntilRunning(int timeoutMs = 10000);
    // Asks the program to quit as a session end would (SIGTERM) and waits for it.
    bool quit(int timeoutMs = 10000);
    // Starts the program and waits for it to end by itself; returns its exit code, or -1.
    int runToEnd(const QStringList &arguments = {}, int timeoutMs = 10000);

    QString log() const;
    QProcess &process() { return m_process; }

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_root;
    QProcess m_process;
    QProcessEnvironment m_env;
    QDateTime m_started;
};
