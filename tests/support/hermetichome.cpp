/*
 * Creates the folder tree, points the process's environment into it, and keeps a global pointer to
 * the object until its destruction.
 */
#include "support/hermetichome.h"

#include <QDir>
#include <QtGlobal>

namespace {
HermeticHome *g_home = nullptr;
}

HermeticHome::HermeticHome()
    : m_dir(QDir::tempPath() + "/panorell-home.XXXXXX")
{
    QDir root(m_dir.path());
    // mkpath() also makes missing parents, so "home/Documents" yields the folder HOME names.
    for (const char *sub : {"home/Documents", "config", "data", "cache"})
        root.mkpath(sub);
    qputenv("HOME", QFile::encodeName(homePath()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configPath()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataPath()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + "/cache"));
    // The documents location falls back to $HOME/Documents when user-dirs.dirs names none.
    qunsetenv("XDG_DOCUMENTS_DIR");
    g_home = this;
}

HermeticHome::~HermeticHome()
{
    // Runs before m_dir is destroyed, so instance() turns null before the folder goes.
    g_home = nullptr;
}

HermeticHome *HermeticHome::instance()
{
    return g_home;
}
