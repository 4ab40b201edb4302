/*
 * Draws a playlist tile as two layers of equal size: a picture label, and over it an overlay whose
 * stretching spacer pushes the name band to the bottom. setImage loads the picture in the
 * background; hasImage decides whether a call is taken, and imageRequest which answer is shown.
 * clearImage changes both.
 */
#include "components/catalog/caplaylistitemwidget.h"

#include "components/catalog/resizer.h"
#include "core/backgroundimage.h"

#include <QBitmap>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const char kEmptyPicture[] = ":/images/ic_empty_playlist.png";
constexpr int kTileSize = 118;
// The tile size less the 10-pixel style margin on both sides: 118 - 2 * 10 = 98.
constexpr int kLeadImageSize = 98;
constexpr int kLongestShownName = 42;

} // namespace

CAPlaylistItemWidget::CAPlaylistItemWidget(QWidget *parent, QString name, QString)
    : QWidget(parent)
    , playlistName(name)
{
    setStyleSheet(QStringLiteral("QWidget { border-style: none; }"));

    imageLabel = new QLabel(this);
    imageLabel->setAlignment(Qt::AlignCenter);
    imageLabel->setStyleSheet(QStringLiteral("margin: 10px;"));
    const QPixmap empty(QString::fromLatin1(kEmptyPicture));
    imageLabel->setPixmap(empty);
    imageLabel->setMask(empty.mask());
    imageLabel->setMaximumHeight(kTileSize);
    imageLabel->resize(kTileSize, kTileSize);
    imageLabel->move(0, 0);

    auto *overlay = new QWidget(this);
    overlay->setStyleSheet(QStringLiteral("margin: 10px;"));
    overlay->resize(kTileSize, kTileSize);
    auto *layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // A 50-character name shows as its first 42 characters and three dots; playlistName keeps it
    // whole.
    const QString shown
        = name.length() > kLongestShownName ? name.left(kLongestShownName) + QStringLiteral("...") : name;
    titleLabel = new QLabel(shown, overlay);
    // Keeps a name that looks like markup from being read as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setWordWrap(true);
    titleLabel->setMinimumWidth(kTileSize);
    titleLabel->setStyleSheet(QStringLiteral("QLabel { background: rgba(255, 255, 255, .7); color: #000000; }"));
    layout->addWidget(titleLabel);
}

void CAPlaylistItemWidget::setImage(QString path, bool force)
{
    if (hasImage && !force)
        return;
    // Set before the load ends, so a second unforced call made meanwhile is refused.
    hasImage = true;
    // Read in the background from the photo's thumbnail; the picture shown stays until it comes, and
    // only the newest request is shown.
    const int request = ++imageRequest;
    BackgroundImage::load(
        imageLabel,
        [path] {
            return Resizer::thumbnailImage(path, QSize(kLeadImageSize, kLeadImageSize), Qt::KeepAspectRatioByExpanding);
        },
        [this, request](const QImage &image) {
            if (request == imageRequest)
                imageLabel->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
        });
}

void CAPlaylistItemWidget::clearImage()
{
    hasImage = false;
    // Outdates a load still running: with request 3 under way the number becomes 4, and the answer
    // to 3 is dropped instead of covering the empty picture.
    ++imageRequest;
    const QPixmap empty(QString::fromLatin1(kEmptyPicture));
    imageLabel->setPixmap(empty);
    imageLabel->setMask(empty.mask());
}

void CAPlaylistItemWidget::setTitle(QString name)
{
    // The click signal reports this field, so it is stored without the leading space that the
    // label gets.
    playlistName = name;
    titleLabel->setText(QStringLiteral(" ") + name);
}

void CAPlaylistItemWidget::postState(QToolButton *) { }

void CAPlaylistItemWidget::playlistClicked_Slot()
{
    emit playlistClicked_Signal(playlistName);
}
