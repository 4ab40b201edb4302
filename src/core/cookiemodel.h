#pragma once

#include <QAbstractTableModel>

class CookieJar;

// The jar's stored cookies as a table: website, name, path, secure, expires, contents.
class CookieModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit CookieModel(CookieJar *jar, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

private slots:
    void cookiesChanged();

private:
    CookieJar *m_cookieJar;
};

// The jar's host exceptions as a table of website and status, as they were when the model was made.
class CookieExceptionsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit CookieExceptionsModel(CookieJar *jar, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

private:
    CookieJar *m_cookieJar;
    QStringList m_allowedCookies;
    QStringList m_blockedCookies;
    QStringList m_sessionCookies;
};
