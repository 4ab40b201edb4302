/*
 * Sets up a see-through frame sized once from the primary screen, and gives BackgroundImage two
 * callbacks, one to read the picture and one to show it.
 */
#include "app/livewallpaperframe.h"

#include "ui_livewallpaperframe.h"

#include "core/backgroundimage.h"
#include "core/boundedimagereader.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

const QString LiveWallpaperFrame::kPicturePath = QStringLiteral("/development/1.jpg");

LiveWallpaperFrame::LiveWallpaperFrame(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::LiveWallpaperFrame)
{
    ui->setupUi(this);
    setStyleSheet(QStringLiteral("background:transparent;"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);

    // From the desktop's origin to the bottom-right corner of the area the system leaves free on the
    // default screen.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect includes both corners: a free area of 1440x875 at (0, 25) ends at (1439, 899), so the
    // frame becomes 1440x900.
    setGeometry(QRect(QPoint(0, 0), available.bottomRight()));

    // The picture stays a QImage until the second callback, since a QPixmap belongs to the GUI
    // thread.
    QLabel *label = ui->label;
    BackgroundImage::load(
        label, [] { return BoundedImageReader(kPicturePath).read(); },
        [label](const QImage &image) { label->setPixmap(QPixmap::fromImage(image)); });

    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

LiveWallpaperFrame::~LiveWallpaperFrame()
{
    // Frees only the struct of pointers; QFrame's destructor deletes the child widgets.
    delete ui;
}

bool LiveWallpaperFrame::eventFilter(QObject *, QEvent *event)
{
    // True stops the event before the watched object sees it.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::WindowActivate:
        return true;
    default:
        return false;
    }
}
