#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

// One row per playlist name, with a check box for the playlist's active flag. The flags are read from
// and written to the playlist store at every call, so a change is stored the moment it is made.
class PlaylistsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    PlaylistsModel(QObject *parent, QList<QString> names);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Only the check state is written; an edited name changes nothing.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void editCompleted(bool active);
    void playlistsChanged_Signal();

private:
    QStringList playlists;
};
