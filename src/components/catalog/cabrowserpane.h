#pragma once

// First forms of the playlist pane's widgets, under their own names, so that the main window's form
// and its connections stand as they will stay. Each carries only what the main window and its page
// bridge use today; the pane's own behaviour (tiles, drops, the slideshow, the dialog's form) is
// still to come.

#include <QDialog>
#include <QList>
#include <QListWidget>
#include <QModelIndex>
#include <QString>
#include <QUrl>

class QComboBox;

// The photo grid of the playlist view.
class CAListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit CAListWidget(QWidget *parent = nullptr);
};

// The playlist strip along the bottom of the main window.
class CAPlayListListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit CAPlayListListWidget(QWidget *parent = nullptr);

    // The photo the web page said it is dragging; the next drop that brings no local file uses it.
    QString pendingDropUrl;
    int lastDragRow = -1;

signals:
    void addImagesToUser_Signal(QString category, QList<QUrl> urls);
    void selectCategory_Signal(QModelIndex index);
    void addFolderToUser_Signal(QString url);
};

// The slideshow dialog of a playlist.
class ImageWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ImageWindow(QWidget *parent = nullptr);
};

// Asks which playlist a photo goes into.
class AddToPlaylistDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddToPlaylistDialog(QWidget *parent = nullptr);

    void addCategory(QString name);
    // The chosen playlist; empty when there was none to choose.
    QString getCategory() const;

private:
    QComboBox *comboBox;
};
