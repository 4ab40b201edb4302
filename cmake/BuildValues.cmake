# Every value the program takes from the build lives here, as a cache variable, and reaches the code
# through the one generated header "buildconfig.h". The defaults point the program at the local
# stand-in service (devservice/, started by scripts/run on this port), so a fresh checkout runs end to
# end; a release build sets the real values on the cmake command line (-DPANORELL_...=...).

set(PANORELL_LOCAL_SERVICE "http://127.0.0.1:38080")

set(PANORELL_SERVICE_DOMAIN "panorell.com" CACHE STRING
    "The service's domain: organisation domain of the settings store, shown in the tray's \"Go to\" entry")
set(PANORELL_DEFAULT_SERVICE_URL "${PANORELL_LOCAL_SERVICE}" CACHE STRING
    "Default service base URL (no path, no trailing slash)")
set(PANORELL_FORMER_DEFAULT_SERVICE_URL "https://${PANORELL_SERVICE_DOMAIN}" CACHE STRING
    "Former default service base URL; a stored value equal to it is migrated to the current default")
set(PANORELL_WWW_SITE_URL "${PANORELL_LOCAL_SERVICE}" CACHE STRING "Root URL of the service's www host (surveys, feedback)")
set(PANORELL_SITE_URL "${PANORELL_LOCAL_SERVICE}" CACHE STRING "Base URL of the service's web site (calendar, help, password reset)")
set(PANORELL_SUPPORT_PORTAL_URL "${PANORELL_LOCAL_SERVICE}" CACHE STRING "Base URL of the support desk")
set(PANORELL_BRAND_SITE_URL "${PANORELL_LOCAL_SERVICE}" CACHE STRING "Root URL of the service's second web host")
set(PANORELL_GUEST_REPORT_ADDRESS "guest@${PANORELL_SERVICE_DOMAIN}" CACHE STRING
    "E-mail address that stands for every guest user in support reports")
set(PANORELL_GUEST_EMAIL "guest@${PANORELL_SERVICE_DOMAIN}" CACHE STRING "Installation default of the setting kGuestEmail")
set(PANORELL_GUEST_PASSWORD "guest-panorell-2026" CACHE STRING "Installation default of the setting kGuestPassword")
set(PANORELL_MIXPANEL_TOKEN "3f6c1a9e8b2d4c7f9a0e5b1d2c3f4a5b" CACHE STRING "Mixpanel project token (32 lowercase hex digits)")
set(PANORELL_MIXPANEL_URL "${PANORELL_LOCAL_SERVICE}" CACHE STRING "Base URL of the Mixpanel endpoints /track and /engage")
set(PANORELL_GA_TRACKING_ID "UA-48213977-1" CACHE STRING "Google Analytics tracking id")
set(PANORELL_GA_URL "${PANORELL_LOCAL_SERVICE}" CACHE STRING "Base URL of the Google Analytics endpoint /collect")
set(PANORELL_PUSH_URL "${PANORELL_LOCAL_SERVICE}" CACHE STRING "Base URL of the push service's subscribe endpoint")
set(PANORELL_PUSH_SUBSCRIBE_KEY "sub-c-6f1d2b7e-93a4-4c55-8e0a-2d9b7c41f3a8" CACHE STRING "Push service subscribe key")
set(PANORELL_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Public key (PEM text) that verifies the detached signature of a downloaded update")

configure_file(${CMAKE_CURRENT_LIST_DIR}/buildconfig.h.in ${CMAKE_BINARY_DIR}/generated/buildconfig.h @ONLY)
