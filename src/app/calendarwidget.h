#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QString>

class QMouseEvent;

namespace Ui {
class CalendarWidget;
}

// Renders the service's month calendar page off-screen, so the wallpaper engine can paint it onto the
// desktop picture. The frame is never shown; it only gives the web view the size of the calendar the
// user chose.
class CalendarWidget : public QFrame
{
    Q_OBJECT
public:
    explicit CalendarWidget(QWidget *parent = nullptr);
    ~CalendarWidget() override;

    // Sizes the frame for the current calendar options and loads the page for them shortly after.
    void updatePixmap();
    // The web view as it is drawn now, whatever state its page is in.
    QPixmap grabPixmap();

signals:
    void loadFinished_Signal();

public slots:
    void setUrl_Slot();
    void loadFinished_Slot(bool success);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Ui::CalendarWidget *ui;
    QString url;
    QPoint dragOffset;
};
