#pragma once

#include "support/scopedenvironment.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A folder of empty programs with the given names, made the whole PATH of the test process while it
// lives: the tools it holds are installed, every other tool is missing.
class ToolFolder
{
public:
    explicit ToolFolder(const QStringList &tools)
    {
        for (const QString &tool : tools) {
            QFile file(m_dir.filePath(tool));
            if (file.open(QIODevice::WriteOnly)) {
                file.write("#!/bin/sh\n");
                file.close();
                file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
            }
        }
        m_path = std::make_unique<ScopedEnvironment>("PATH", m_dir.path());
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnvironment> m_path;
};
