// Makes the README's pictures of the program as it is: the real application object, signed in to the
// stand-in service, with a playlist of the stand-in's photos; the settings dialog; and the wallpaper
// the engine writes, calendar and all. scripts/screenshots runs it under a virtual X server.

#include "apps/desktopclient/dcapplication.h"
#include "apps/desktopclient/settingsdialog.h"
#include "components/catalog/cabrowser.h"
#include "components/catalog/imagestore.h"
#include "core/analytics.h"
#include "core/commandrunner.h"
#include "core/corestate.h"
#include "core/desktoppicture.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "core/user.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/programstate.h"

#include "buildconfig.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

const char kPlaylist[] = "Holidays";

// Takes the picture files the engine hands to the desktop, keeping a copy of the last one.
class PictureCatcher : public CommandRunner
{
public:
    explicit PictureCatcher(const QString &copy)
        : m_copy(copy)
        , m_previous(CommandRunner::setInstance(this))
    {
    }
    ~PictureCatcher() override { CommandRunner::setInstance(m_previous); }

    CommandResult run(const Command &command) override
    {
        if (command.arguments.size() == 2 && command.arguments.first() == DesktopPicture::scriptPath()) {
            QFile::remove(m_copy);
            if (QFile::copy(command.arguments.last(), m_copy))
                ++m_count;
            return CommandResult();
        }
        return m_previous ? m_previous->run(command) : SystemCommandRunner().run(command);
    }
    int count() const { return m_count; }

private:
    QString m_copy;
    CommandRunner *m_previous;
    int m_count = 0;
};

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

QByteArray fetch(QNetworkAccessManager &network, const QUrl &url)
{
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

// A playlist of the stand-in's own photos, as a user who saved a few would have it.
bool makePlaylist(const DevService &dev)
{
    QFile seed(QStringLiteral(PANORELL_SOURCE_DIR "/devservice/data/assets.json"));
    if (!seed.open(QIODevice::ReadOnly))
        return false;
    const QJsonArray assets = QJsonDocument::fromJson(seed.readAll()).array();
    const QString folder = FileLocations::playlistFolder + "/" + kPlaylist;
    QDir().mkpath(folder);
    QNetworkAccessManager network;
    int saved = 0;
    for (const QJsonValue &asset : assets) {
        const QString uuid = asset.toObject().value("uuid").toString();
        const QByteArray photo = fetch(network, dev.url("/photos/" + uuid + ".jpg"));
        QFile file(folder + "/" + uuid + ".jpg");
        if (!photo.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(photo) == photo.size())
            ++saved;
    }
    return saved > 0;
}

// Photos go down to a palette of 256 colours, which keeps their files small enough for the repository;
// a dialog of flat colours is smaller as it is.
enum Colours { Palette, AsShown };

bool save(const QPixmap &picture, const QString &path, int width, Colours colours)
{
    QImage image = picture.toImage().scaledToWidth(width, Qt::SmoothTransformation);
    if (colours == Palette)
        image = image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    const bool ok = image.save(path, "PNG", 9);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED to write", qPrintable(path), image.width(), image.height());
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()).absolutePath();
    HermeticHome home;
    Q_INIT_RESOURCE(images);
    QCoreApplication::setOrganizationDomain(BuildConfig::kServiceDomain);
    QCoreApplication::setOrganizationName(BuildConfig::kOrganizationName);
    QCoreApplication::setApplicationName(BuildConfig::applicationName());
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(BuildConfig::kDisplayName));
    int appArgc = 1;
    DCApplication app(appArgc, argv);
    if (!app.shouldContinue())
        return 1;
    TestSupport::prepareFoldersAndSettings();
    User::getDefault()->read();

    DevService dev;
    if (!dev.start()) {
        std::fprintf(stderr, "stand-in service: %s\n", qPrintable(dev.errorString()));
        return 1;
    }
    dev.pointSettingsAt();
    // Nothing opens over the windows: no update, no notification page, no tour.
    dev.setCurrentVersion(BuildConfig::kVersion);
    dev.setNotificationSize(8);
    Analytics::setEndpoints(dev.urlString(), dev.urlString());
    Settings::set("kShowWelcomeScreen", false);
    // The calendar on, in the top right corner.
    Settings::set("kEnable", true);
    Settings::set("kPosition", 1);
    if (!makePlaylist(dev)) {
        std::fprintf(stderr, "no photos from the stand-in service\n");
        return 1;
    }
    Settings::set("kSelectedPlaylist", QString::fromLatin1(kPlaylist));

    // Active before the start, as a user's playlists are: the wallpaper engine starts with the program.
    ImageStore::getInstance()->setActive(kPlaylist, true);
    PictureCatcher wallpapers(out + "/wallpaper.jpg");
    app.startup();
    auto *browser = qobject_cast<CABrowser *>(CoreState::mainWindow);
    browser->resize(1000, 700);

    // Signed in as the guest, the page loaded, the photos listed, and the wallpaper made again once the
    // calendar had arrived.
    bool ok = waitFor([] { return User::getDefault()->isLoggedIn(); }, 20000);
    ok = ok && waitFor([&] { return wallpapers.count() >= 2; }, 30000);
    settle(4000);
    ok = save(browser->grab(), out + "/main-window.png", 800, Palette) && ok;

    const QImage wallpaper(out + "/wallpaper.jpg");
    ok = !wallpaper.isNull() && save(QPixmap::fromImage(wallpaper), out + "/calendar-on-wallpaper.png", 640, Palette)
        && ok;
    QFile::remove(out + "/wallpaper.jpg");

    SettingsDialog *settings = new SettingsDialog(browser);
    settings->postState();
    settings->show();
    settle(1000);
    ok = save(settings->grab(), out + "/settings.png", settings->width(), AsShown) && ok;
    settings->hide();
    return ok ? 0 : 1;
}
