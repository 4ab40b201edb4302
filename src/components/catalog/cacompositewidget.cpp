/*
 * Lays out a photo tile at fixed pixel positions and turns its clicks into one signal. The
 * constructor does not wait for the thumbnail: BackgroundImage gets one function that produces the
 * image and another that puts it into the label. The four click slots differ only in the action
 * word they pass to report(), which works out playlist and uuid from the info string.
 */
#include "components/catalog/cacompositewidget.h"

#include "components/catalog/cuclickablelabel.h"
#include "components/catalog/imagerecord.h"
#include "components/catalog/resizer.h"
#include "core/backgroundimage.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

CACompositeWidget::CACompositeWidget(QWidget *parent, QString info, bool, bool)
    : QWidget(parent)
    , photoInfo(info)
{
    auto *thumbnail = new CUClickableLabel(QString(), this);
    thumbnail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    thumbnail->setAlignment(Qt::AlignCenter);
    thumbnail->setMaximumHeight(kThumbnailHeight);
    thumbnail->resize(kThumbnailWidth, kThumbnailHeight);
    connect(thumbnail, &CUClickableLabel::clicked, this, &CACompositeWidget::photoClicked_Slot);
    // The thumbnail is read (and made first, for a photo the download queue has just brought) in the
    // background; the tile shows a plain placeholder until it comes.
    thumbnail->setPixmap(placeholder());
    // The first function returns a QImage because a QPixmap may only be used on the GUI thread;
    // the second one converts it. The info string is captured by value, as the constructor may be
    // long finished when it is read.
    BackgroundImage::load(
        thumbnail,
        [info] { return Resizer::thumbnailImage(info, QSize(kThumbnailWidth, kThumbnailHeight), Qt::KeepAspectRatio); },
        [thumbnail](const QImage &image) {
            // No thumbnail could be made: the placeholder goes too, and the tile stays blank.
            if (image.isNull())
                thumbnail->clear();
            else
                thumbnail->setPixmap(QPixmap::fromImage(image));
        });

    // Created after the thumbnail, so it is stacked above it.
    hoverBar = new QLabel(this);
    hoverBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // 110 + 34 = 144, the thumbnail height, so the bar ends exactly at the lower edge.
    hoverBar->setGeometry(0, 110, kThumbnailWidth, 34);
    hoverBar->setStyleSheet(QStringLiteral("QWidget { background: rgba(0, 0, 0, .6); }"));
    hoverBar->hide();

    QToolButton *wallpaper = addButton(hoverBar, QStringLiteral(":images/ic_thumb_make_wallpaper.png"));
    QToolButton *addPlaylist = addButton(hoverBar, QStringLiteral(":images/ic_thumb_add_playlist.png"));
    addPlaylist->move(32, 0);
    QToolButton *remove = addButton(hoverBar, QStringLiteral(":images/ic_thumb_delete.png"));
    // The button is 30 wide, so it ends at 254, just inside the 256 of the bar.
    remove->move(224, 0);
    connect(wallpaper, &QToolButton::clicked, this, &CACompositeWidget::wallpaperClicked_Slot);
    connect(addPlaylist, &QToolButton::clicked, this, &CACompositeWidget::addPlaylistClicked_Slot);
    connect(remove, &QToolButton::clicked, this, &CACompositeWidget::deleteClicked_Slot);
}

QPixmap CACompositeWidget::placeholder()
{
    QPixmap picture(kThumbnailWidth, kThumbnailHeight);
    picture.fill(QColor(0xdd, 0xdd, 0xdd));
    return picture;
}

// The button belongs to the given parent and sits at its top left corner until the caller moves
// it.
QToolButton *CACompositeWidget::addButton(QWidget *parent, QString iconPath)
{
    auto *button = new QToolButton(parent);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->resize(30, 30);
    button->setIcon(QIcon(iconPath));
    button->setIconSize(QSize(30, 30));
    return button;
}

// Moving on to a button of the bar does not count as leaving the tile, so the bar stays while it
// is used.
void CACompositeWidget::enterEvent(QEvent *event)
{
    hoverBar->show();
    QWidget::enterEvent(event);
}

void CACompositeWidget::leaveEvent(QEvent *event)
{
    hoverBar->hide();
    QWidget::leaveEvent(event);
}

void CACompositeWidget::photoClicked_Slot()
{
    report(QStringLiteral("show"));
}

void CACompositeWidget::wallpaperClicked_Slot()
{
    report(QStringLiteral("wallpaper"));
}

void CACompositeWidget::addPlaylistClicked_Slot()
{
    report(QStringLiteral("addplaylist"));
}

void CACompositeWidget::deleteClicked_Slot()
{
    report(QStringLiteral("delete"));
}

// Only jpg photos are reported: the actions read and write the photo's files by the naming rules of
// jpg photos.
void CACompositeWidget::report(const QString &action)
{
    ImageRecord record;
    record.setInfo(photoInfo);
    if (!record.isJpg())
        return;
    // photoInfo goes out unchanged, so it equals the InfoRole value of the tile's grid item.
    emit photoClicked_Signal(record.getCategory(), record.getUuid(), photoInfo, action);
}
