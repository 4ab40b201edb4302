#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QWebView;

// The daily-photo popup: a small frameless window above all others with the newest photo's thumbnail
// and title. A click closes it and brings the main window forward.
class HowlDialog : public QFrame
{
    Q_OBJECT
public:
    explicit HowlDialog(QWidget *parent);
    ~HowlDialog() override;

    void present(QString thumbnailUrl, QString title);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWebView *webView;
    QLabel *newPhotosLabel;
    QLabel *titleLabel;
};
