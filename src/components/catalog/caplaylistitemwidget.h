#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

// The tile of one playlist in the playlist strip: its lead image with the name on a band across the
// bottom. The strip item it belongs to owns it.
class CAPlaylistItemWidget : public QWidget
{
    Q_OBJECT
public:
    CAPlaylistItemWidget(QWidget *parent, QString name, QString path);

    // Shows the image file `path` unless a lead image is shown already and `force` is false, so that
    // the first photo reported for a playlist stays its picture.
    void setImage(QString path, bool force);
    // Back to the empty-playlist picture; the next setImage is taken.
    void clearImage();
    void setTitle(QString name);
    void postState(QToolButton *button);

    QString playlistName;
    QLabel *imageLabel = nullptr;
    QLabel *titleLabel = nullptr;
    bool hasImage = false;

signals:
    void playlistClicked_Signal(QString playlist);

private slots:
    void playlistClicked_Slot();

private:
    int imageRequest = 0; // the lead image asked for last; earlier answers are dropped
};
