#pragma once

#include "core/settings.h"

#include "buildconfig.h"

#include <QString>
#include <QStringList>

// Every key of the main settings file, with the type of its value and its default, once. Reads and
// writes go through Settings::get and Settings::set with these. The stored names are what earlier
// versions wrote and read: they never change.
namespace Keys {

// Start-up and the application object.
inline const SettingsKey<bool> kFirstTime {"kFirstTime", true};
inline const SettingsKey<QString> kServiceUrlX {"kServiceUrlX", QString::fromLatin1(BuildConfig::kDefaultServiceUrl)};
inline const SettingsKey<bool> kCrashed {"kCrashed", false};
inline const SettingsKey<bool> kShowAtStartup {"kShowAtStartup", true};
// Unix seconds of the first use; negative while it is not known. Read it through settleFirstTimeAt().
inline const SettingsKey<qint64> kFirstTimeAt {"kFirstTimeAt", -1};
inline const SettingsKey<bool> kAskedSurvey {"kAskedSurvey", false};
inline const SettingsKey<bool> kShowNewAssets {"kShowNewAssets", true};
// The day of the last daily-photo popup, "yyyy-MM-dd".
inline const SettingsKey<QString> kLastDailys {"kLastDailys", QString()};
// The group of the main window's position (Settings::writePositionSettings).
inline constexpr char kMainWindowGroup[] = "cabrowser";

// The wallpaper and its calendar.
inline const SettingsKey<int> kChangePicture {"kChangePicture", 86400};
inline const SettingsKey<QString> kCurrentWallpaper {"kCurrentWallpaper", QString()};
// The picture file the desktop was last given (in WallpaperManager::pictureFolder()).
inline const SettingsKey<QString> kDesktopPicture {"kDesktopPicture", QString()};
inline const SettingsKey<bool> kEnable {"kEnable", false};
inline const SettingsKey<int> kPosition {"kPosition", 0};
inline const SettingsKey<int> kFontSize {"kFontSize", 1};
inline const SettingsKey<int> kPastMonths {"kPastMonths", 0};
inline const SettingsKey<int> kFutureMonths {"kFutureMonths", 0};
inline const SettingsKey<int> kStartWeekOn {"kStartWeekOn", 0};

// The settings dialog and the welcome tour.
inline const SettingsKey<int> kAutoUpdate {"kAutoUpdate", 1};
inline const SettingsKey<bool> kSendAnalytics {"kSendAnalytics", true};
inline const SettingsKey<bool> kShowWelcomeScreen {"kShowWelcomeScreen", true};

// Playlists and favourites.
inline const SettingsKey<QString> kSelectedPlaylist {"kSelectedPlaylist", QString()};
inline const SettingsKey<bool> kSyncFavoritesToServer {"kSyncFavoritesToServer", true};
// The favourites the service knows as photos of its album; only those are ever deleted by a sync.
inline const SettingsKey<QStringList> kFavoritesFromAlbum {"kFavoritesFromAlbum", QStringList()};
// The message after photos were moved; its "Don't show next time" box stores the inverse.
inline const SettingsKey<bool> kMoveFeedback {"cabrowser_move_feedback", true};

// The account record and the notification poller.
inline const SettingsKey<QString> kFirstName {"first_name", QString()};
inline const SettingsKey<QString> kEmail {"email", QString()};
inline const SettingsKey<QString> kUuid {"uuid", QString()};
inline const SettingsKey<QString> kAccountUrl {"account_url", QString()};
inline const SettingsKey<bool> kRemember {"remember", true};
// Where an earlier version kept the API token in the clear; read once to move it away.
inline const SettingsKey<QString> kAuthenticationToken {"authenticationToken", QString()};
inline const SettingsKey<QString> kDeviceUuid {"device_uuid", QString()};
inline const SettingsKey<bool> kDeviceActive {"device_active", true};
inline const SettingsKey<QString> kDeviceName {"device_name", QString()};
inline const SettingsKey<QString> kDeviceCreatedAt {"device_createdAt", QString()};
inline const SettingsKey<QString> kDeviceModifiedAt {"device_modifiedAt", QString()};
inline const SettingsKey<QString> kGuestEmail {"kGuestEmail", QString::fromUtf8(BuildConfig::kGuestEmail)};
inline const SettingsKey<QString> kGuestPassword {"kGuestPassword", QString::fromUtf8(BuildConfig::kGuestPassword)};
// The analytics id; its first read makes a new one and stores it.
inline const SettingsKey<QString> kMixpanelId {"mixpanelId", QString()};
inline const SettingsKey<int> kLastNotificationSize {"last_notification_size", 0};

// Read and written only by parts that nothing starts.
inline const SettingsKey<bool> kFasterUpdates {"kFasterUpdates", false};
inline const SettingsKey<QString> kLastNewAsset1 {"kLastNewAsset1", QStringLiteral("1")};
inline const SettingsKey<QString> kLastNewAsset2 {"kLastNewAsset2", QStringLiteral("2")};
inline const SettingsKey<int> kJsonReplyLoggingLevel {"kJsonReplyLoggingLevel", 4};
inline const SettingsKey<int> kFolderWatchingLoggingLevel {"kFolderWatchingLoggingLevel", 4};

} // namespace Keys

// The first use of the program in Unix seconds ("kFirstTimeAt"). Whichever of start-up, sign-in and the
// notification poller asks first while it is not known stores the current time.
qint64 settleFirstTimeAt();
