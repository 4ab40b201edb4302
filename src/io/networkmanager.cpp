#include "networkmanager.h"

#include "buildconfig.h"

QString NetworkManager::kServiceUrl;
const QString NetworkManager::kDefaultServiceUrl = QString::fromLatin1(BuildConfig::kDefaultServiceUrl);
