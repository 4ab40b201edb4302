#pragma once

#include <QList>
#include <QListView>
#include <QModelIndex>
#include <QString>
#include <QUrl>

// A list of playlists, one 20-pixel row each, that takes photos and folders dropped on it as the
// playlist strip does: a drag selects the row under the pointer, and the drop goes to the selected row.
class CAOwnerListView : public QListView
{
    Q_OBJECT
public:
    // The height of one row: the drag maps the pointer to a row with it.
    static constexpr int kRowHeight = 20;

    explicit CAOwnerListView(QWidget *parent = nullptr);

    // The row last selected during a drag; -1 after a drag enters and after a drop.
    int lastDragRow = -1;

signals:
    void addImagesToUser_Signal(QString category, QList<QUrl> urls);
    void selectCategory_Signal(QModelIndex mindex);
    void addFolderToUser_Signal(QString url);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// A list of playlists to choose from; taking the focus reports the selected one again.
class CACatalogListView : public QListView
{
    Q_OBJECT
public:
    explicit CACatalogListView(QWidget *parent = nullptr);

signals:
    void selectCategory_Signal(QModelIndex mindex);

protected:
    void focusInEvent(QFocusEvent *event) override;
};
