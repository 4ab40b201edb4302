/*
 * Serves a fixed list of names as a one-column table, while each row's check state lives in
 * ImageStore under the playlist's name. A click goes through setData into the store, and the
 * signals that follow make views and listeners read it back.
 */
#include "components/catalog/playlistsmodel.h"

#include "components/catalog/imagestore.h"

PlaylistsModel::PlaylistsModel(QObject *parent, QList<QString> names)
    : QAbstractTableModel(parent)
    , playlists(names)
{
}

int PlaylistsModel::rowCount(const QModelIndex &) const
{
    return playlists.size();
}

int PlaylistsModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant PlaylistsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= playlists.size())
        return QVariant();
    const QString &name = playlists.at(index.row());
    if (role == Qt::DisplayRole)
        return name;
    if (role == Qt::CheckStateRole)
        return ImageStore::getInstance()->isActive(name) ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

bool PlaylistsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::CheckStateRole && index.isValid() && index.row() < playlists.size()) {
        // Qt::Unchecked is 0 and becomes false; Qt::Checked is 2 and becomes true.
        const bool active = value.toBool();
        // The store must be written before the signals go out, because a view answers dataChanged
        // by calling data(), which reads the flag from the store.
        ImageStore::getInstance()->setActive(playlists.at(index.row()), active);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        emit editCompleted(active);
        emit playlistsChanged_Signal();
    }
    return true;
}

Qt::ItemFlags PlaylistsModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
}
