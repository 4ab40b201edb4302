#include "livewallpaperframe.h"

#include <QEvent>

LiveWallpaperFrame::LiveWallpaperFrame(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("LiveWallpaperFrame"));
    setWindowTitle(QStringLiteral("Live Wallpaper"));
    setStyleSheet(QStringLiteral("background:transparent;"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

LiveWallpaperFrame::~LiveWallpaperFrame() = default;

bool LiveWallpaperFrame::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::WindowActivate:
        return true;
    default:
        return false;
    }
}
