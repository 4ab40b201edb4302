#include "support/sandboxprogram.h"

#include "core/singleapplication.h"
#include "support/waiting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <signal.h>

SandboxProgram::SandboxProgram()
    : m_dir(new QTemporaryDir(QDir::tempPath() + "/panorell-sandbox.XXXXXX"))
    , m_root(m_dir->path())
{
    QDir root(m_root);
    for (const char *sub : {"home/Documents", "config", "data", "cache", "run"})
        root.mkpath(sub);
    // A runtime folder of its own keeps the single-instance socket of this sandbox apart from others.
    QFile::setPermissions(m_root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert("HOME", homePath());
    m_env.insert("XDG_CONFIG_HOME", configPath());
    m_env.insert("XDG_DATA_HOME", m_root + "/data");
    m_env.insert("XDG_CACHE_HOME", m_root + "/cache");
    m_env.insert("XDG_RUNTIME_DIR", m_root + "/run");
    m_env.insert("QT_QPA_PLATFORM", "offscreen");
    m_env.remove("XDG_DOCUMENTS_DIR");
}

SandboxProgram::SandboxProgram(const SandboxProgram &other)
    : m_root(other.m_root)
    , m_env(other.m_env)
{
}

SandboxProgram::~SandboxProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    delete m_dir;
}

QString SandboxProgram::settingsPath() const
{
    return configPath() + "/Panorell/PanorellWallpaperScreensaver.conf";
}

void SandboxProgram::setSetting(const QString &key, const QVariant &value)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

QVariant SandboxProgram::setting(const QString &key) const
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    return settings.value(key);
}

QProcessEnvironment SandboxProgram::environment() const
{
    return m_env;
}

void SandboxProgram::setEnvironmentValue(const QString &name, const QString &value)
{
    m_env.insert(name, value);
}

bool SandboxProgram::start(const QStringList &arguments)
{
    m_started = QDateTime::currentDateTime();
    m_process.setProcessEnvironment(m_env);
    m_process.setWorkingDirectory(m_root);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(PANORELL_PROGRAM), arguments);
    return m_process.waitForStarted(5000);
}

bool SandboxProgram::waitUntilRunning(int timeoutMs)
{
    // The program marks itself as running ("kCrashed" = true) once it is the running instance and has set
    // up its quit handling; a marker left by an earlier run is older than this start. Its single-instance
    // server listens on a thread of its own and may not be there yet when the marker is: a second start
    // made before then finds nobody and runs as a first one. The socket is renamed into place only once
    // it listens, and one left by a killed run is older than this start.
    const QString socket = m_root + "/run/" + QLatin1String(SingleApplication::kServerName);
    return TestSupport::waitUntil(
        [this, socket] {
            return m_process.state() == QProcess::Running && QFileInfo(settingsPath()).lastModified() >= m_started
                && setting("kCrashed").toString() == QLatin1String("true") && QFileInfo::exists(socket)
                && QFileInfo(socket).lastModified() >= m_started;
        },
        timeoutMs);
}

bool SandboxProgram::quit(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(timeoutMs))
        return false;
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

int SandboxProgram::runToEnd(const QStringList &arguments, int timeoutMs)
{
    if (!start(arguments) || !m_process.waitForFinished(timeoutMs))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString SandboxProgram::log() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}
