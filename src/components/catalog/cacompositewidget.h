#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

// One photo of the playlist grid: its thumbnail, which opens the slideshow when clicked, and a dark
// bar of three buttons (make wallpaper, add to playlist, delete) shown while the pointer is over the
// tile. Every click is reported as photoClicked_Signal; the main window carries the action out.
class CACompositeWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kThumbnailWidth = 256;
    static constexpr int kThumbnailHeight = 144;

    // The two flags are not used; the pane passes false for both.
    CACompositeWidget(QWidget *parent, QString info, bool, bool);

    QToolButton *addButton(QWidget *parent, QString iconPath);

    // What the tile shows until its thumbnail has been read.
    static QPixmap placeholder();

signals:
    // The photo's playlist, its uuid, the info string the tile was made with, and one of "show",
    // "wallpaper", "addplaylist", "delete".
    void photoClicked_Signal(QString channel, QString uuid, QString url, QString action);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private slots:
    void photoClicked_Slot();
    void wallpaperClicked_Slot();
    void addPlaylistClicked_Slot();
    void deleteClicked_Slot();

private:
    void report(const QString &action);

    QString photoInfo;
    QLabel *hoverBar;
};
