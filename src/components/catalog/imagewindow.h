#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QTimer;
class Ui_ImageWindow;

// The slideshow of a playlist: one photo at a time on black, arrows that wrap around, and a button
// that starts and stops an automatic advance. Shown without a nested event loop; being window-modal,
// it keeps the main window from taking input while it is open.
class ImageWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSlideInterval = 3000;

    explicit ImageWindow(QWidget *parent = nullptr);
    ~ImageWindow() override;

    // Sizes the window from its parent's width (16:9, at most 1024x576) and shows photo `index`.
    void setUrls(QList<QString> urls, int index);
    void setUrl(QString path);
    void postState();

    // The running slideshow's timer; null while the slideshow is off.
    const QTimer *slideshowTimer() const { return slideTimer; }

public slots:
    void startSlideShow_Slot();

private slots:
    void play_Slot();
    void next_Slot();
    void previous_Slot();
    void close();
    void reject() override;

private:
    void stopSlideShow();

    Ui_ImageWindow *ui;
    QStringList photoUrls;
    int currentIndex = 0;
    QTimer *slideTimer = nullptr;
    int shownRequest = 0; // the photo asked for last; earlier answers are dropped
};
