#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;

// The slideshow window in its first form: it shows one photo file on black. The playlist browser's
// buttons and its slideshow timer come with the full window.
class ImageWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ImageWindow(QWidget *parent);
    ~ImageWindow() override;

    // Takes the photo list and shows the photo at `index`.
    void setUrls(QList<QString> urls, int index);
    // Shows one photo file, scaled to fit the window; an unreadable file leaves the window empty.
    void setUrl(QString path);

private:
    QLabel *imageContainer;
    QStringList photoUrls;
    int currentIndex = 0;
};
