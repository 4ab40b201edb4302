#pragma once

#include "components/catalog/cabrowser.h"
#include "components/catalog/calocalimages.h"
#include "components/catalog/caplaylistleadimage.h"
#include "components/catalog/cuclickablelabel.h"
#include "core/corestate.h"
#include "core/progressdialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QListWidget>
#include <QPixmap>
#include <QString>

inline QListWidget *gridOf(CABrowser &browser)
{
    return browser.findChild<QListWidget *>("playListImageListWidget");
}

// A time in seconds, or that it did not come within the time limit (`ms` below 0).
inline QString secondsOrNot(double ms)
{
    return ms < 0 ? QStringLiteral("(not within the time limit)") : QString::number(ms / 1000, 'f', 2) + " s";
}

// Runs the event loop for `ms`.
inline void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The main window on its photo pane, at the size of a small laptop screen, with the folder scanner and
// the playlist lister running.
inline void openBenchWindow(CABrowser &browser)
{
    ProgressDialog::getInstance();
    browser.initialize();
    CoreState::mainWindow = &browser;
    browser.resize(1366, 768);
    browser.show();
    browser.showWebView(false);
    CALocalImages::getInstance()->start();
    CAPlaylistLeadImage::getInstance()->start();
    // The workers start a second after start(); the window settles meanwhile.
    settle(2000);
}

// The grid's items that lie in its viewport, found from the top left one on.
inline QList<QListWidgetItem *> itemsInView(QListWidget *grid)
{
    QList<QListWidgetItem *> shown;
    const QRect view = grid->viewport()->rect();
    QListWidgetItem *first = grid->itemAt(QPoint(4, 4));
    for (int row = first ? grid->row(first) : grid->count(); row < grid->count(); ++row) {
        QListWidgetItem *item = grid->item(row);
        if (!grid->visualItemRect(item).intersects(view))
            break;
        shown << item;
    }
    return shown;
}

// True when each tile in view shows a picture of `size`.
inline bool viewShows(QListWidget *grid, const QSize &size, int *pictures)
{
    const QList<QListWidgetItem *> shown = itemsInView(grid);
    int count = 0;
    for (QListWidgetItem *item : shown) {
        // The thumbnail label of the tile over the item, as it shows on the screen.
        auto *label = qobject_cast<CUClickableLabel *>(grid->viewport()->childAt(grid->visualItemRect(item).center()));
        const QPixmap *pixmap = label ? label->pixmap() : nullptr;
        if (pixmap && pixmap->size() == size)
            ++count;
    }
    *pictures = count;
    return !shown.isEmpty() && count == shown.size();
}
