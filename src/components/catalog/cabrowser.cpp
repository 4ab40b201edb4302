#include "components/catalog/cabrowser.h"
#include "ui_cabrowser.h"

#include "core/boundedimageaccess.h"

#include "components/catalog/addtoplaylistdialog.h"
#include "components/catalog/cafilegetter.h"
#include "components/catalog/calocalimages.h"
#include "components/catalog/caplaylistleadimage.h"
#include "components/catalog/caplaylistlistwidget.h"
#include "components/catalog/favorites.h"
#include "components/catalog/imagerecord.h"
#include "components/catalog/imagestore.h"
#include "components/catalog/imagewindow.h"
#include "components/catalog/pagebridge.h"
#include "components/catalog/playlistfiles.h"
#include "core/analytics.h"
#include "core/cookiejar.h"
#include "core/corestate.h"
#include "core/macos.h"
#include "core/progressdialog.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "core/user.h"
#include "core/webaddress.h"
#include "io/networkmanager.h"

#include "buildconfig.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebPage>

namespace {

const QString kWallpaperPlaylist = QStringLiteral("Wallpaper");
const QString kFavoritesPlaylist = QStringLiteral("Favorites");

// Makes a short-lived NetworkManager just to ask for the address, so callers need none of their
// own. The result has no trailing path: callers append one that starts with a slash.
QString serviceUrl()
{
    NetworkManager network;
    return network.getServiceUrl();
}

// The share page of the photo `uuid`; empty for a uuid that is not one plain path segment, which
// could reach another page of the service. The uuid comes from a page or a file name.
QUrl sharePageUrl(const QString &uuid)
{
    if (!ImageRecord::isPlainFileName(uuid)) {
        qDebug() << "CABrowser: share refused, not a photo uuid:" << uuid;
        return QUrl();
    }
    return QUrl(serviceUrl() + QStringLiteral("/share/") + QString::fromLatin1(QUrl::toPercentEncoding(uuid)),
        QUrl::TolerantMode);
}

// An image that cannot be read gives a null pixmap and so an empty icon; the button then keeps its
// size but shows no picture.
QIcon iconFromFile(const QString &path)
{
    return QIcon(QPixmap::fromImage(QImage(path)));
}

} // namespace

CABrowser::CABrowser(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::CABrowser)
{
    ui->setupUi(this);
    setWindowTitle(QString::fromUtf8(BuildConfig::kDisplayName));
}

CABrowser::~CABrowser()
{
    delete ui;
}

void CABrowser::initialize()
{
    for (QWidget *widget : {ui->centralwidget, ui->contentContainer, ui->webViewContainer, ui->playlistContainer})
        widget->layout()->setSpacing(0);
    for (QWidget *button : {static_cast<QWidget *>(ui->renameToolButton), static_cast<QWidget *>(ui->deleteToolButton),
             static_cast<QWidget *>(ui->playToolButton), static_cast<QWidget *>(ui->screenSaverButton)})
        button->setStyleSheet(QStringLiteral("QToolButton {border: none; margin: 0px; padding: 0px;}"));

    ui->upperGridLayout->setHorizontalSpacing(10);
    ui->upperGridLayout->setContentsMargins(10, 0, 10, 0);
    ui->upperGridLayout->setColumnStretch(2, 1);
    ui->upperGridLayout->setColumnStretch(4, 1);
    // It names a playlist, which is the user's text, never markup.
    ui->playlistLabel->setTextFormat(Qt::PlainText);
    addToolBar();

    connect(ui->playToolButton, &QToolButton::clicked, this, &CABrowser::showPhotoBrowser_Slot);
    connect(ui->screenSaverButton, &QToolButton::clicked, this, &CABrowser::playScreenSaver_Slot);
    const QString noScreenSaver = MacOS::screenSaverUnavailableReason();
    if (!noScreenSaver.isEmpty()) {
        ui->screenSaverButton->setEnabled(false);
        ui->screenSaverButton->setToolTip(QStringLiteral("Play Screensaver: ") + noScreenSaver);
    }
    connect(ui->renameToolButton, &QToolButton::clicked, this, &CABrowser::renamePlaylist_Slot);
    connect(ui->deleteToolButton, &QToolButton::clicked, this, &CABrowser::removeCategory_Slot);

    // Only this web view keeps its cookies across runs. The manager lives until the process ends.
    auto *manager = new BoundedImageAccess;
    cookieJar = new CookieJar;
    manager->setCookieJar(cookieJar);
    ui->webView->page()->setNetworkAccessManager(manager);
    QWebFrame *frame = ui->webView->page()->mainFrame();
    frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);

    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &CABrowser::javaScriptWindowObjectCleared_Slot);
    ui->playlistListWidget->setPageView(ui->webView);
    connect(
        ui->playListImageListWidget, &QListWidget::itemDoubleClicked, this, &CABrowser::imageListDoubleClicked_Slot);
    connect(ui->playlistListWidget, &QListWidget::itemClicked, this, &CABrowser::playlistListClicked_Slot);
    connect(
        ui->playlistListWidget, &CAPlayListListWidget::addImagesToUser_Signal, this, &CABrowser::addImagesToUser_Slot);
    connect(
        ui->playlistListWidget, &CAPlayListListWidget::addFolderToUser_Signal, this, &CABrowser::addFolderToUser_Slot);

    currentPage = 0;
    reloadGallery = true;
    showWebView(true);

    CAPlaylistLeadImage *lister = CAPlaylistLeadImage::getInstance();
    connect(lister, &CAPlaylistLeadImage::newCategory_Signal, this, &CABrowser::newCategory_Slot);
    connect(lister, &CAPlaylistLeadImage::newFile_Signal, this, &CABrowser::newFile_Slot);
    connect(CALocalImages::getInstance(), &CALocalImages::newFile_Signal, this, &CABrowser::newFile_Slot);
    CAFileGetter *getter = CAFileGetter::getInstance();
    connect(getter, &CAFileGetter::newFile_Signal, this, &CABrowser::newFile_Slot);
    connect(getter, &CAFileGetter::closeProgress_Signal, this, &CABrowser::closeProgress_Slot);
    connect(getter, &CAFileGetter::setWallpaper_Signal, this, &CABrowser::setWallpaper_Slot);
    connect(ui->playlistSelectionButton, &QToolButton::clicked, this, &CABrowser::playlistClicked_Slot);
    connect(ui->newPlayButton, &QToolButton::clicked, this, &CABrowser::addCategory_Slot);

    Settings::readPositionSettings(this, QLatin1String(Keys::kMainWindowGroup));
    imageWindow = new ImageWindow(this);
}

// Fills row 0 of the upper grid: logo in column 0, toggles in 1, account box in 4, login button in
// 5 and the four icons in 6 to 9. The stretch set in initialize() depends on these numbers.
void CABrowser::addToolBar()
{
    QPushButton *logo = addToolButton(QString(), QString(), QStringLiteral("panorellButton"),
        QStringLiteral(":images/panorell_logo.png"), 170, 35, 0);
    connect(logo, &QPushButton::clicked, this, &CABrowser::showHome_Slot);

    auto *toggleBox = new QWidget;
    toggleBox->setObjectName(QStringLiteral("toggleBox"));
    auto *toggleLayout = new QHBoxLayout(toggleBox);
    toggleLayout->setSpacing(0);
    // Column -1 keeps the toggles out of the grid; they go into the layout of toggleBox, so that
    // the four sit together without gaps in a single grid cell.
    homeButton = addToolButton(QString(), QStringLiteral("Home"), QStringLiteral("homeButton"),
        QStringLiteral(":images/toggle-home-on.png"), 65, 50, -1);
    galleryButton = addToolButton(QString(), QStringLiteral("Gallery"), QStringLiteral("galleryButton"),
        QStringLiteral(":images/toggle-gallery-off.png"), 65, 50, -1);
    playlistButton = addToolButton(QString(), QStringLiteral("Playlist"), QStringLiteral("playlistButton"),
        QStringLiteral(":images/toggle-playlist-off.png"), 65, 50, -1);
    mapsButton = addToolButton(QString(), QStringLiteral("Maps"), QStringLiteral("mapsButton"),
        QStringLiteral(":images/toggle-map-off.png"), 65, 50, -1);
    for (QPushButton *toggle : {homeButton, galleryButton, playlistButton, mapsButton})
        toggleLayout->addWidget(toggle);
    connect(homeButton, &QPushButton::clicked, this, &CABrowser::showHome_Slot);
    connect(galleryButton, &QPushButton::clicked, this, &CABrowser::showGallery_Slot);
    connect(playlistButton, &QPushButton::clicked, this, &CABrowser::showPlaylist_Slot);
    connect(mapsButton, &QPushButton::clicked, this, &CABrowser::showMaps_Slot);
    ui->upperGridLayout->addWidget(toggleBox, 0, 1);

    loggedInBox = new QWidget;
    loggedInBox->setObjectName(QStringLiteral("loggedInBox"));
    loggedInBox->setFixedSize(190, 50);
    auto *boxLayout = new QHBoxLayout(loggedInBox);
    boxLayout->setSpacing(6);
    userNameLabel = new QLabel;
    userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
    // The account's name as the service gives it: text, never markup.
    userNameLabel->setTextFormat(Qt::PlainText);
    userNameLabel->setFixedSize(140, 30);
    userNameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    userNameLabel->setStyleSheet(
        QStringLiteral("QLabel {color: white; font-size: 14px; font-family: \"Verdana\"; font-style: bold}"));
    boxLayout->addWidget(userNameLabel);
    boxLayout->addWidget(addToolButton(
        QString(), QString(), QStringLiteral("loggedInStar"), QStringLiteral(":images/btn_star.png"), 30, 30, -1));
    ui->upperGridLayout->addWidget(loggedInBox, 0, 4);
    // Hidden, like the login button below, until postState_Slot() has looked at the account;
    // before that neither state would be right to show.
    loggedInBox->hide();

    loginButton = addToolButton(QString(), QStringLiteral("Login"), QStringLiteral("loginButton"),
        QStringLiteral(":images/btn_login.png"), 120, 30, 5);
    connect(loginButton, &QPushButton::clicked, this, &CABrowser::login_Slot);
    loginButton->hide();

    // One row of the table makes one button. The member pointer lets the loop connect a different
    // slot for each, and column++ puts a new row directly after the last: Calendar gets 6 and
    // Feedback 9.
    struct Icon
    {
        const char *toolTip;
        const char *objectName;
        const char *image;
        void (CABrowser::*slot)();
    };
    const Icon icons[] = {
        {"Calendar", "calendarButton", ":images/ic_calendar.png", &CABrowser::calendarClicked_Slot},
        {"Settings", "advancedButton", ":images/ic_settings.png", &CABrowser::settingsClicked_Slot},
        {"Help", "howToButton", ":images/ic_help.png", &CABrowser::howToClicked_Slot},
        {"Feedback", "feedbackButton", ":images/ic_feedback.png", &CABrowser::feedbackClicked_Slot},
    };
    int column = 6;
    for (const Icon &icon : icons) {
        QPushButton *button = addToolButton(QString(), QString::fromLatin1(icon.toolTip),
            QString::fromLatin1(icon.objectName), QString::fromLatin1(icon.image), 30, 30, column++);
        connect(button, &QPushButton::clicked, this, icon.slot);
    }
}

// Equal minimum and maximum sizes fix the button, so the layout cannot stretch it and the icon
// fills it exactly. With a negative column the button has no parent yet, and the caller must put
// it into a layout that will own it.
QPushButton *CABrowser::addToolButton(
    QString text, QString toolTip, QString objectName, QString iconPath, int width, int height, int column)
{
    auto *button = new QPushButton;
    button->setText(text);
    button->setToolTip(toolTip);
    button->setObjectName(objectName);
    button->setMinimumSize(width, height);
    button->setMaximumSize(width, height);
    button->setFlat(true);
    button->setStyleSheet(
        QStringLiteral("QPushButton {border: none; margin: 0px; padding: 0px; color: white; text-align: left}"));
    button->setIcon(iconFromFile(iconPath));
    button->setIconSize(QSize(width, height));
    button->resize(width, height);
    if (column >= 0)
        ui->upperGridLayout->addWidget(button, 0, column);
    return button;
}

// Both views stay in the layout, and the hidden one is squeezed to a maximum height of 0. Callers
// set currentPage beforehand, because the toggles are redrawn from it and not from `show`.
void CABrowser::showWebView(bool show)
{
    if (show) {
        ui->webView->setMaximumSize(5000, 5000);
        ui->playListImageListContainer->setMaximumHeight(0);
        ui->playListImageListWidget->setMaximumHeight(0);
    } else {
        ui->webView->setMaximumHeight(0);
        ui->playListImageListContainer->setMaximumHeight(5000);
        ui->playListImageListWidget->setMaximumHeight(5000);
    }

    // The row is the current page and the column is the button. With currentPage 2, row 2 gives
    // home off, gallery off, playlist on and map off.
    static const char *const toggles[4][4] = {
        {":images/toggle-home-on.png", ":images/toggle-gallery-off.png", ":images/toggle-playlist-off.png",
            ":images/toggle-map-off.png"},
        {":images/toggle-home-off.png", ":images/toggle-gallery-on.png", ":images/toggle-playlist-off.png",
            ":images/toggle-map-off.png"},
        {":images/toggle-home-off.png", ":images/toggle-gallery-off.png", ":images/toggle-playlist-on.png",
            ":images/toggle-map-off.png"},
        {":images/toggle-home-off.png", ":images/toggle-gallery-off.png", ":images/toggle-playlist-off.png",
            ":images/toggle-map-on.png"},
    };
    // Keeps an unexpected page number from indexing outside the table; the toggles then stay as
    // they were.
    if (currentPage < 0 || currentPage > 3)
        return;
    QPushButton *buttons[] = {homeButton, galleryButton, playlistButton, mapsButton};
    for (int i = 0; i < 4; ++i) {
        if (buttons[i])
            buttons[i]->setIcon(iconFromFile(QString::fromLatin1(toggles[currentPage][i])));
    }
}

// Signs the web view in by sending the account's email and API token as query items, together with
// the stored first-use value.
QUrl CABrowser::signInPageUrl()
{
    User *user = User::getDefault();
    QUrl url(serviceUrl() + QStringLiteral("/api/v3/tokens"), QUrl::TolerantMode);
    QUrlQuery query;
    // The email is encoded by hand because QUrlQuery leaves a plus sign as it is, and servers
    // commonly read that as a space. For example, "a+b" becomes "a%2Bb".
    query.addQueryItem(QStringLiteral("email"), QString::fromLatin1(user->getEmail().toUtf8().toPercentEncoding()));
    query.addQueryItem(QStringLiteral("auth_token"), user->getAuthenticationToken());
    query.addQueryItem(QStringLiteral("redirect_with_mapv2"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("first_time_at"), QString::number(Settings::get(Keys::kFirstTimeAt)));
    url.setQuery(query);
    return url;
}

void CABrowser::start()
{
    ui->webView->load(signInPageUrl());
}

void CABrowser::clear() { }

void CABrowser::postMessage(QString text)
{
    ui->loadingLabel->setText(text);
}

void CABrowser::aboutToQuit()
{
    // Handing the manager a plain jar destroys ours (the manager owns it), and its destruction writes
    // the pending changes. A late request of the page then finds a jar instead of a freed one.
    if (cookieJar) {
        // The page is asked for its manager instead of keeping a second pointer. If that manager
        // no longer holds our jar, nobody is going to replace it, so the jar is deleted directly.
        QNetworkAccessManager *manager = ui->webView->page()->networkAccessManager();
        if (manager->cookieJar() == cookieJar)
            manager->setCookieJar(new QNetworkCookieJar);
        else
            delete cookieJar;
        // Cleared so that a second call does nothing instead of touching the destroyed jar.
        cookieJar = nullptr;
    }
}

// Redraws the account box and the login button from the current user. A guest counts as signed
// out, although isLoggedIn() may be true for one. Needs the widgets made by addToolBar().
void CABrowser::postState_Slot()
{
    User *user = User::getDefault();
    if (!user->isLoggedIn() || user->isGuest()) {
        userNameLabel->clear();
        loggedInBox->hide();
        loginButton->setIcon(iconFromFile(QStringLiteral(":images/btn_login.png")));
    } else {
        QString name = user->getFirstName();
        // Fits the name into the fixed label width. Twelve characters are shown whole; thirteen,
        // such as "Abcdefghijklm", become "Abcdefghi...", which is twelve again.
        if (name.size() > 12)
            name = name.left(9) + QStringLiteral("...");
        userNameLabel->setText(name);
        loggedInBox->show();
        loginButton->setIcon(iconFromFile(QStringLiteral(":images/btn_logout.png")));
    }
    loginButton->show();
}

// For a changed account: the sign-in page is loaded again so that the web session follows the
// user, and then the tool bar is redrawn.
void CABrowser::refresh_Slot()
{
    start();
    postState_Slot();
}

// This slot and the three after it pass the click on as a signal, so the window does not need to
// know what opens in response.
void CABrowser::calendarClicked_Slot()
{
    emit calendarClicked_Signal();
}

void CABrowser::settingsClicked_Slot()
{
    emit settingsClicked_Signal();
}

void CABrowser::howToClicked_Slot()
{
    emit howToClicked_Signal();
}

void CABrowser::feedbackClicked_Slot()
{
    emit feedbackClicked_Signal();
}

// The same button serves as login and logout; just its icon differs. The receiver has to look at
// the user's state to know which one is meant.
void CABrowser::login_Slot()
{
    emit login_Signal();
}

// `path` is appended as it stands, so it must begin with a slash, as in "/maps".
void CABrowser::loadServicePage(const QString &path)
{
    ui->webView->load(QUrl(serviceUrl() + path, QUrl::TolerantMode));
}

void CABrowser::showHome_Slot()
{
    currentPage = 0;
    showWebView(true);
    loadServicePage(QStringLiteral("/gallery/home"));
    // The web view now holds another page, so the next click on Gallery has to load the gallery
    // again.
    reloadGallery = true;
}

// Loads the gallery just when another page has replaced it. Gallery, Playlist, Gallery keeps the
// page the user had reached, because the playlist view leaves the web view's content alone;
// Gallery, Home, Gallery starts again at the first gallery page.
void CABrowser::showGallery_Slot()
{
    currentPage = 1;
    showWebView(true);
    if (reloadGallery)
        loadServicePage(QStringLiteral("/gallery/beaches"));
    reloadGallery = false;
}

void CABrowser::showPlaylist_Slot()
{
    currentPage = 2;
    showWebView(false);
}

void CABrowser::showMaps_Slot()
{
    currentPage = 3;
    showWebView(true);
    loadServicePage(QStringLiteral("/maps"));
    reloadGallery = true;
}

void CABrowser::webViewAnimationDone_Slot()
{
    ui->playListImageListContainer->setUpdatesEnabled(true);
}

void CABrowser::playListAnimationDone_Slot()
{
    ui->playListImageListContainer->setUpdatesEnabled(true);
    ui->playToolButton->setVisible(true);
}

// The page bridge.

void CABrowser::javaScriptWindowObjectCleared_Slot()
{
    // The label carries the text of postMessage() until the first document starts.
    ui->loadingLabel->hide();
    QWebFrame *frame = ui->webView->page()->mainFrame();
    // Checked at every new document: a service page may navigate to one of another origin.
    if (!PageBridge::isServicePage(frame->url())) {
        qDebug() << "CABrowser::javaScriptWindowObjectCleared_Slot(), no bridge for a page of" << frame->url().host();
        return;
    }
    if (!bridge)
        bridge = new PageBridge(this);
    // With QtOwnership the script engine does not delete the bridge when a document goes away, so
    // the one object can be offered to the next document too.
    frame->addToJavaScriptWindowObject(QStringLiteral("native_bridge"), bridge, QWebFrame::QtOwnership);
}

QStringList CABrowser::loadFavorites()
{
    return Favorites::favorites;
}

// `uuid` becomes part of a path, so the caller must have checked that it is a plain file name. For
// "abc" the file is "abc.jpg" in the playlist. An empty result means that the folder could not be
// made, and the callers then stop before fetching.
QString CABrowser::fixedPlaylistFile(const QString &playlist, const QString &uuid)
{
    const QString target = PlaylistFiles().photoPath(playlist, uuid + ".jpg");
    const QDir folder = QFileInfo(target).absoluteDir();
    if (!folder.exists()) {
        if (!PlaylistFiles::makeFolder(folder.absolutePath()).ok)
            return QString();
        ImageStore::getInstance()->setActive(playlist, true);
        // Adds the tile by hand, as the lister does for folders it finds, so that the new playlist
        // shows without listing them all again.
        newCategory_Slot(false, folder.dirName(), folder.absolutePath(), false);
    }
    return target;
}

void CABrowser::photoClicked(QString channel, QString uuid, QString url, QString action)
{
    qDebug() << "CABrowser::photoClicked(), action:" << action << "uuid:" << uuid;
    const bool namesFile = action == QLatin1String("wallpaper") || action == QLatin1String("fav1")
        || action == QLatin1String("fav1-remove");
    if (namesFile && !ImageRecord::isPlainFileName(uuid)) {
        qDebug() << "CABrowser::photoClicked(), refused, not a plain file name:" << uuid;
        return;
    }
    // The photo is fetched from the address the page names: a "file:" address would copy a local file
    // into a playlist.
    const bool fetches = action == QLatin1String("wallpaper") || action == QLatin1String("playlist")
        || action == QLatin1String("fav1");
    if (fetches && !WebAddress::isWeb(QUrl(url, QUrl::TolerantMode))) {
        qDebug() << "CABrowser::photoClicked(), refused, not a web address:" << QUrl(url).scheme();
        return;
    }

    if (action == QLatin1String("wallpaper")) {
        const QString target = fixedPlaylistFile(kWallpaperPlaylist, uuid);
        if (target.isEmpty()) {
            showPhotosNotAdded(kWallpaperPlaylist);
            return;
        }
        ProgressDialog::getInstance()->present(true);
        CAFileGetter::getInstance()->fetchFile(QStringLiteral("notused"), url, target, true);
        Analytics::wallpaper(channel, uuid, false);
    } else if (action == QLatin1String("playlist")) {
        AddToPlaylistDialog dialog(CoreState::mainWindow);
        for (const QString &name : qAsConst(playlistNames))
            dialog.addCategory(name);
        if (dialog.exec() == QDialog::Accepted && !addImageToUserFiles(dialog.getCategory(), url, false, false, false))
            showPhotosNotAdded(dialog.getCategory());
        Analytics::playlist(channel, uuid);
    } else if (action == QLatin1String("fav1")) {
        const QString target = fixedPlaylistFile(kFavoritesPlaylist, uuid);
        if (target.isEmpty()) {
            showPhotosNotAdded(kFavoritesPlaylist);
            return;
        }
        Favorites::addFavorite(uuid);
        ProgressDialog::getInstance()->present(true);
        CAFileGetter::getInstance()->fetchFile(QStringLiteral("notused"), url, target, false);
        Analytics::favorite(channel, uuid);
    } else if (action == QLatin1String("fav1-remove")) {
        const PlaylistFiles files;
        files.removePhoto(files.photoPath(kFavoritesPlaylist, uuid + ".jpg"));
        Favorites::removeFavorite(uuid);
        refreshPlaylists();
    } else if (action == QLatin1String("share")) {
        const QUrl page = sharePageUrl(uuid);
        if (page.isEmpty())
            return;
        QDesktopServices::openUrl(page);
        Analytics::share(channel, uuid, true);
    }
}

void CABrowser::nextDropUrl(QString url)
{
    // The next drop fetches it: only a web address will do.
    if (!WebAddress::isWeb(QUrl(url, QUrl::TolerantMode))) {
        qDebug() << "CABrowser::nextDropUrl(), refused, not a web address:" << QUrl(url).scheme();
        return;
    }
    // Kept on the strip because the drop happens there; a later accepted address replaces this
    // one.
    ui->playlistListWidget->pendingDropUrl = url;
}

void CABrowser::photoClicked_Slot(QString path, bool)
{
    ImageRecord record;
    record.setInfo(path);
    if (!record.isJpg())
        return;
    const QString uuid = record.getUuid();
    qDebug() << "CABrowser::photoClicked_Slot(), uuid:" << uuid;
    const QUrl page = sharePageUrl(uuid);
    if (page.isEmpty())
        return;
    Analytics::share(record.getCategory(), uuid, record.fromCatalog());
    QDesktopServices::openUrl(page);
}
