/*
 * Two table models that put a cookie jar's contents into Qt views. The cookie table keeps no copy:
 * it reads the jar's list at each call and resets itself when the jar announces a change. The
 * exceptions table works on its own copies of three host lists, shown one after another as a
 * single run of rows, and hands them back to the jar after a removal. Both accept a null jar and
 * then show no rows. The helpers at the top give the two tables the same font, header and range
 * check.
 */
#include "core/cookiemodel.h"

#include "core/autosaver.h"
#include "core/cookiejar.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QNetworkCookie>
#include <QSize>

namespace {
const int kPointSize = 10;

QFont tableFont()
{
    QFont font;
    font.setPointSize(kPointSize);
    return font;
}

// Room for the header's text in the table's font, with a third of a line to spare in height.
QVariant headerSizeHint(const QString &text)
{
    const QFontMetrics metrics(tableFont());
    // Integer division: a font 16 pixels high gives 16 + 5 = 21.
    const int height = metrics.height() + metrics.height() / 3;
    return QSize(metrics.horizontalAdvance(text), height);
}

// The horizontal titles of a table and their size hints; rows are numbered as the base class does.
QVariant tableHeader(
    const QAbstractTableModel &model, const QStringList &titles, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal) {
        // The calls name the base class outright; a virtual call would reach the model's own
        // headerData() and come straight back here.
        if (role == Qt::SizeHintRole)
            return headerSizeHint(model.QAbstractTableModel::headerData(section, orientation).toString());
        return model.QAbstractTableModel::headerData(section, orientation, role);
    }
    // value() yields an empty string for a section outside the list, so this can stand ahead of
    // the range check below.
    if (role == Qt::SizeHintRole)
        return headerSizeHint(titles.value(section));
    if (role != Qt::DisplayRole || section < 0 || section >= titles.size())
        return QVariant();
    return titles.at(section);
}

// Whether rows row .. row + count - 1 all lie within a table of `size` rows.
bool validRange(int row, int count, int size)
{
    // Compares with size - row instead of adding row and count, which could overflow for a huge
    // count. In a table of 5 rows, row 3 allows a count of 2 but not 3; at row 5 nothing is left,
    // and count > 0 refuses the rest.
    return row >= 0 && count > 0 && count <= size - row;
}
} // namespace

CookieModel::CookieModel(CookieJar *jar, QObject *parent)
    : QAbstractTableModel(parent)
    , m_cookieJar(jar)
{
    if (!m_cookieJar)
        return;
    connect(m_cookieJar, &CookieJar::cookiesChanged, this, &CookieModel::cookiesChanged);
    // allCookies() is the base class's plain accessor and knows nothing of the jar's delayed load.
    // Without this call the table could stay empty until something else used the jar.
    m_cookieJar->loadIfNeeded();
}

void CookieModel::cookiesChanged()
{
    // The signal does not say which cookies changed, so the whole table is reset, which costs the
    // views their selection. Nothing is refetched in between, because the rows are read from the
    // jar on demand.
    beginResetModel();
    endResetModel();
}

int CookieModel::columnCount(const QModelIndex &parent) const
{
    // Cells have no children: Qt asks with a valid parent for those, and a table must answer zero.
    return parent.isValid() ? 0 : 6;
}

int CookieModel::rowCount(const QModelIndex &parent) const
{
    return (parent.isValid() || !m_cookieJar) ? 0 : m_cookieJar->allCookies().count();
}

QVariant CookieModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return tableHeader(*this, {tr("Website"), tr("Name"), tr("Path"), tr("Secure"), tr("Expires"), tr("Contents")},
        section, orientation, role);
}

QVariant CookieModel::data(const QModelIndex &index, int role) const
{
    if (!m_cookieJar)
        return QVariant();
    const QList<QNetworkCookie> cookies = m_cookieJar->allCookies();
    // Checked against the list just fetched, since an index can be older than the jar's present
    // contents.
    if (index.row() < 0 || index.row() >= cookies.size())
        return QVariant();

    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QNetworkCookie cookie = cookies.at(index.row());
        switch (index.column()) {
        case 0:
            return cookie.domain();
        case 1:
            return QString::fromUtf8(cookie.name());
        case 2:
            return cookie.path();
        case 3:
            return cookie.isSecure();
        case 4:
            // A session cookie has no expiry, so this is an invalid QDateTime for it.
            return cookie.expirationDate();
        case 5:
            return QString::fromUtf8(cookie.value());
        default:
            return QVariant();
        }
    }
    case Qt::FontRole:
        return tableFont();
    default:
        return QVariant();
    }
}

bool CookieModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || !m_cookieJar)
        return false;
    QList<QNetworkCookie> cookies = m_cookieJar->allCookies();
    if (!validRange(row, count, cookies.size()))
        return false;

    // Qt wants the last row inclusive, while erase() takes an end past it: row 2 with count 3
    // announces 2 to 4 and erases up to, not including, 5.
    beginRemoveRows(parent, row, row + count - 1);
    cookies.erase(cookies.begin() + row, cookies.begin() + row + count);
    // The list above is a copy, so the jar changes only here. This has to fall between the begin
    // and end calls, because rowCount() reads the jar.
    m_cookieJar->setAllCookies(cookies);
    // The removal has to reach the file, or the cookies come back at the next start. The jar's
    // cookiesChanged() stays quiet: it would reset this model in the middle of the removal.
    m_cookieJar->m_saver->changeOccurred();
    endRemoveRows();
    return true;
}

CookieExceptionsModel::CookieExceptionsModel(CookieJar *jar, QObject *parent)
    : QAbstractTableModel(parent)
    , m_cookieJar(jar)
{
    if (!m_cookieJar)
        return;
    // No signal is connected, so after this the three lists change only through removeRows().
    m_allowedCookies = m_cookieJar->allowedCookies();
    m_blockedCookies = m_cookieJar->blockedCookies();
    m_sessionCookies = m_cookieJar->allowForSessionCookies();
}

int CookieExceptionsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

int CookieExceptionsModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_cookieJar)
        return 0;
    return m_allowedCookies.count() + m_blockedCookies.count() + m_sessionCookies.count();
}

QVariant CookieExceptionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return tableHeader(*this, {tr("Website"), tr("Status")}, section, orientation, role);
}

QVariant CookieExceptionsModel::data(const QModelIndex &index, int role) const
{
    // rowCount() is zero without a jar, so this check covers that case too.
    if (index.row() < 0 || index.row() >= rowCount())
        return QVariant();

    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        int row = index.row();
        QString host;
        QString status;
        // Allowed hosts come first, then blocked, then session ones, and the subtraction in the
        // second condition also serves the last branch. With 2 allowed, 3 blocked and 1 session
        // host, row 4 becomes 2, the third blocked host; row 5 becomes 3, and 3 - 3 = 0 is the
        // first session host.
        if (row < m_allowedCookies.size()) {
            host = m_allowedCookies.at(row);
            status = tr("Allow");
        } else if ((row -= m_allowedCookies.size()) < m_blockedCookies.size()) {
            host = m_blockedCookies.at(row);
            status = tr("Block");
        } else {
            host = m_sessionCookies.at(row - m_blockedCookies.size());
            status = tr("Allow For Session");
        }
        switch (index.column()) {
        case 0:
            return host;
        case 1:
            return status;
        default:
            return QVariant();
        }
    }
    case Qt::FontRole:
        return tableFont();
    default:
        return QVariant();
    }
}

bool CookieExceptionsModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || !m_cookieJar)
        return false;
    if (!validRange(row, count, rowCount()))
        return false;

    beginRemoveRows(parent, row, row + count - 1);
    // From the last row up, so every row still names the place that data() showed for it.
    for (int i = row + count - 1; i >= row; --i) {
        // Same order of lists as in data(). With 2 allowed hosts and 1 blocked, removing rows 1
        // and 2 first takes place 2 - 2 = 0 of the blocked list, then place 1 of the allowed one.
        // Going upwards, the first removal would shift the border between the lists.
        int place = i;
        if (place < m_allowedCookies.size()) {
            m_allowedCookies.removeAt(place);
            continue;
        }
        place -= m_allowedCookies.size();
        if (place < m_blockedCookies.size()) {
            m_blockedCookies.removeAt(place);
            continue;
        }
        place -= m_blockedCookies.size();
        m_sessionCookies.removeAt(place);
    }
    m_cookieJar->setAllowedCookies(m_allowedCookies);
    m_cookieJar->setBlockedCookies(m_blockedCookies);
    m_cookieJar->setAllowForSessionCookies(m_sessionCookies);
    endRemoveRows();
    return true;
}
