#include "app/calendarwidget.h"
#include "ui_calendarwidget.h"

#include "buildconfig.h"
#include "core/boundedimageaccess.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "io/networkmanager.h"

#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWebView>

namespace {

// The page is asked for a little after the options change, so that a burst of changes in the options
// dialog ends in the load of the last one.
constexpr int kLoadDelayMs = 100;

// Any size the page does not know is drawn small; the value itself still goes to the page.
QSize calendarSize(int fontSize, int months)
{
    QSize perMonth(264, 260);
    if (fontSize == 1)
        perMonth = QSize(379, 381);
    else if (fontSize == 2)
        perMonth = QSize(608, 609);
    return QSize(perMonth.width(), perMonth.height() * months);
}

} // namespace

CalendarWidget::CalendarWidget(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::CalendarWidget)
{
    ui->setupUi(this);
    // Bounded, as every reply the program takes from the service.
    ui->webView->page()->setNetworkAccessManager(new BoundedImageAccess(ui->webView->page()));
    // The form cannot carry a value of the build, so the first page is named here.
    ui->webView->setUrl(QUrl(QLatin1String(BuildConfig::kSiteUrl) + QLatin1String("/calendar")));
    setStyleSheet(QStringLiteral("background:transparent;"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    connect(ui->webView, &QWebView::loadFinished, this, &CalendarWidget::loadFinished_Slot);
}

CalendarWidget::~CalendarWidget()
{
    // The view still goes on to end its load when the frame deletes it, after this part of it is gone.
    disconnect(ui->webView, nullptr, this, nullptr);
    delete ui;
}

void CalendarWidget::updatePixmap()
{
    const int size = Settings::get(Keys::kFontSize);
    const int past = Settings::get(Keys::kPastMonths);
    const int future = Settings::get(Keys::kFutureMonths);
    const int firstDay = Settings::get(Keys::kStartWeekOn);

    // The web view, which alone is drawn onto the wallpaper, gets the whole calendar; the frame is larger
    // by its layout's margins (32 pixels at the top), or the last month would lose its bottom.
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    resize(calendarSize(size, past + future + 1)
        + QSize(margins.left() + margins.right(), margins.top() + margins.bottom()));
    // A frame that is never shown does not lay itself out, not even when it is resized again; the web view
    // must have its size before the page is drawn into a pixmap.
    if (layout()) {
        layout()->invalidate();
        layout()->activate();
    }

    NetworkManager network;
    url = network.getServiceUrl()
        + QStringLiteral("/calendar?size=%1&past_months=%2&future_months=%3&first_day=%4")
              .arg(size)
              .arg(past)
              .arg(future)
              .arg(firstDay);
    QTimer::singleShot(kLoadDelayMs, this, &CalendarWidget::setUrl_Slot);
}

void CalendarWidget::setUrl_Slot()
{
    ui->webView->setUrl(QUrl(url, QUrl::TolerantMode));
}

void CalendarWidget::loadFinished_Slot(bool success)
{
    if (success && Settings::get(Keys::kEnable))
        emit loadFinished_Signal();
}

QPixmap CalendarWidget::grabPixmap()
{
    return ui->webView->grab();
}

void CalendarWidget::mousePressEvent(QMouseEvent *event)
{
    dragOffset = event->pos();
}

void CalendarWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        move(pos() + event->pos() - dragOffset);
}
