#pragma once

#include <QHash>
#include <QItemSelection>
#include <QList>
#include <QMainWindow>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

class CookieJar;
class CAPlaylistItemWidget;
class ImageRecord;
class ImageWindow;
class PageBridge;
class QLabel;
class QListView;
class QListWidgetItem;
class QPushButton;
class QWidget;

namespace Ui {
class CABrowser;
}

// The main window: a tool bar across the top, the service's pages in a web view (or, in the playlist
// view, the pane tool bar and the photo grid of the selected playlist) and the playlist strip along
// the bottom. The pages call back through the script object `native_bridge` (PageBridge), offered
// only to pages of the service's own origin.
class CABrowser : public QMainWindow
{
    Q_OBJECT
public:
    // Item data role under which a strip item holds its playlist name and a grid item its photo.
    static constexpr int InfoRole = 4000;

    explicit CABrowser(QWidget *parent = nullptr);
    ~CABrowser() override;

    void initialize();
    // Loads the web sign-in page, so that the pages shown afterwards belong to the signed-in account.
    void start();
    void clear();
    void postMessage(QString text);
    // Shows the web view (true) or the photo pane (false), then redraws the page toggles.
    void showWebView(bool show);
    // Destroys the cookie jar, which writes its pending changes.
    void aboutToQuit();

    void addToolBar();
    // A picture button of the tool bar; placed in row 0 at `column` when it is 0 or more.
    QPushButton *addToolButton(
        QString text, QString toolTip, QString objectName, QString iconPath, int width, int height, int column);

    // The address start() loads; it carries the API token, so it is never logged.
    static QUrl signInPageUrl();

    // What the pages call through `native_bridge`.
    QStringList loadFavorites();
    void photoClicked(QString channel, QString uuid, QString url, QString action);
    void nextDropUrl(QString url);

    // The playlist pane's operations that the page actions use.
    void refreshPlaylists();
    void refreshPlaylist(QString playlist);
    // The adding, moving and deleting below return false when a file operation failed (and was
    // logged); a photo refused by its name, or already in the playlist, is no failure.
    bool addImageToUserFiles(QString category, QString info, bool copy, bool setWallpaper, bool showMessage);
    bool addImagesToUserFiles(QString category, QList<QUrl> urls, bool copy, bool setWallpaper);
    bool localAddImageToUserFiles(
        QString category, ImageRecord &record, bool copy, bool setWallpaper, bool showMessage, QString destination);
    void setPlaylistPhoto(QString playlist, QString thumbnail);
    bool deletePhoto(QString info);
    // Shows the selected playlist afresh, its tile taking its lead image anew.
    void postPlaylist();
    // Renames the playlist's folder and carries its active flag; false when the folder kept its name.
    bool renamePlaylist(QString oldName, QString newName);
    // Opens the slideshow window at the photo `info`; false when the grid has no photo to show.
    bool showPhotoBrowser(QString info);
    QStringList formPlaylistUrlList();
    // The playlist of the selected tile; empty when no tile is selected.
    QString getSelectedCategory();
    QListWidgetItem *getSelectedListWidgetItem();
    // Makes the selected playlist the only active one.
    void postActiveList();

signals:
    void calendarClicked_Signal();
    void settingsClicked_Signal();
    void howToClicked_Signal();
    void feedbackClicked_Signal();
    void login_Signal();

public slots:
    void playlistClicked_Slot();
    void showPhotoBrowser_Slot();
    void playScreenSaver_Slot();
    void photoClicked_Slot(QString path, bool checked);
    void photoClicked_Slot(QString channel, QString uuid, QString url, QString action);
    void selectPlaylist_Slot(QString playlist);
    void selectionChanged(QListView *listView, QItemSelection selected, QItemSelection deselected);
    void newCategory_Slot(bool fromCatalog, QString category, QString path, bool select);
    void newFile_Slot(QString category, QString url);
    void closeProgress_Slot();
    void setWallpaper_Slot(QString filename);
    void addImagesToUser_Slot(QString category, QList<QUrl> urls);
    void rightClickImage_Slot(QPoint point);
    void addFolderToUser_Slot(QString path);
    void postState_Slot();
    void refresh_Slot();
    void calendarClicked_Slot();
    void settingsClicked_Slot();
    void howToClicked_Slot();
    void feedbackClicked_Slot();
    void login_Slot();
    void showHome_Slot();
    void showGallery_Slot();
    void showPlaylist_Slot();
    void showMaps_Slot();
    void webViewAnimationDone_Slot();
    void playListAnimationDone_Slot();
    void imageListDoubleClicked_Slot(QListWidgetItem *item);
    void itemClicked_Slot(QModelIndex mindex);
    void addCategory_Slot();
    void renamePlaylist_Slot();
    void removeCategory_Slot();
    void playlistListClicked_Slot(QListWidgetItem *item);
    void javaScriptWindowObjectCleared_Slot();

protected:
    // The page of the service at `path`, loaded into the web view.
    void loadServicePage(const QString &path);
    // Creates the folder of a playlist with a fixed role when it is missing: the playlist becomes
    // active and gets its tile. Returns the photo's path in it.
    QString fixedPlaylistFile(const QString &playlist, const QString &uuid);
    // The grid item of a playlist without photos.
    static QListWidgetItem *emptyPlaceholder();
    // The first strip item of `playlist` and its tile; null when it has none.
    QListWidgetItem *playlistItem(const QString &playlist) const;
    CAPlaylistItemWidget *playlistTile(QListWidgetItem *item) const;
    // The photo info string a dropped URL stands for: a file's path, a grid photo's info string, or
    // the address of a photo of the service.
    static QString infoOfUrl(const QUrl &url);
    static void showNameTaken();
    QWidget *makePhotoTile(QListWidgetItem *item);
    bool isShown(const QString &url);
    // True, with a message saying why and a log line from `where`, for a name that cannot be a
    // playlist's folder.
    static bool refuseName(const QString &name, const char *where);
    static void showPhotosNotAdded(const QString &playlist);
    static void showPhotosNotDeleted(const QString &playlist);

    Ui::CABrowser *ui;
    QPushButton *homeButton = nullptr;
    QPushButton *galleryButton = nullptr;
    QPushButton *playlistButton = nullptr;
    QPushButton *mapsButton = nullptr;
    QPushButton *loginButton = nullptr;
    QWidget *loggedInBox = nullptr;
    QLabel *userNameLabel = nullptr;
    QStringList playlistNames;
    QStringList shownPhotos;
    // The strings of shownPhotos, for isShown.
    QSet<QString> shownPhotoSet;
    // Service photos queued with their "Success!" message, by their path in the playlist: the
    // message waits for the download.
    QHash<QString, QString> announceOnArrival;
    int currentPage = 0;
    bool reloadGallery = true;
    ImageWindow *imageWindow = nullptr;
    CookieJar *cookieJar = nullptr;
    // A page may delete its script object (deleteLater is callable), so it is re-made when gone.
    QPointer<PageBridge> bridge;
};
