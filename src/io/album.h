#pragma once

#include <QString>

// An album of the service as its REST replies describe it.
class Album
{
public:
    Album() = default;

    // The album's name as the service shows it in its own pages: "<owner>-<name>".
    QString getConstructedName() const;

    QString uuid;
    QString name;
    QString description;
    bool isPublic = false;
    QString ownerUuid;
    QString ownerUsername;
    QString coverUrl;
    QString shareUrl;
    QString createdAt;
    QString updatedAt;
};
