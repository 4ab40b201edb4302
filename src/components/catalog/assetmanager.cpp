#include "components/catalog/assetmanager.h"

#include "core/safefile.h"
#include "io/networkmanager.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kAssetsPath = QStringLiteral("/api/v3/assets");
}

AssetManager::AssetManager()
    : networkManager(std::make_unique<NetworkManager>(nullptr, 50))
{
}

// Defined here, where NetworkManager is a complete type: the unique_ptr could not delete it from
// the header, which just declares the class.
AssetManager::~AssetManager() = default;

QString AssetManager::picturePath()
{
    // In the program's own cache, which no other account can enter, rather than the shared temporary folder.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/korva.png");
}

QVariantList AssetManager::fetchPage(int page, int count)
{
    bool ok = false;
    const QByteArray body = networkManager->synchronousGet(networkManager->getServiceUrl(), kAssetsPath,
        {{QStringLiteral("page"), QString::number(page)}, {QStringLiteral("count"), QString::number(count)}}, &ok);
    if (!ok)
        return {};
    return NetworkManager::parseReply(body).value(QStringLiteral("assets")).toList();
}

QString AssetManager::nextPictureUrl()
{
    bool ok = false;
    const QByteArray body = networkManager->synchronousGet(networkManager->getServiceUrl(), kAssetsPath,
        {{QStringLiteral("per_page"), QStringLiteral("1")}, {QStringLiteral("page"), QString::number(page)}}, &ok);
    if (!ok)
        return QString();

    QString result;
    const QVariantList assets = NetworkManager::parseReply(body).value(QStringLiteral("assets")).toList();
    for (const QVariant &asset : assets) {
        qDebug() << asset;
        const QString url = asset.toMap().value(QStringLiteral("url")).toString();
        if (url.isEmpty())
            continue;
        const QString path = picturePath();
        if (!SafeFile::ensurePrivateFolder(QFileInfo(path).absolutePath()))
            return QString();
        QFile::remove(path);
        // A path is handed on only when the picture is there: a failed download must not pass for one.
        result = networkManager->synchronousGetFile(url, path) && QFile::exists(path) ? path : QString();
    }
    return result;
}
