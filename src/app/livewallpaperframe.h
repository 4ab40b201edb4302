#pragma once

#include <QFrame>

namespace Ui {
class LiveWallpaperFrame;
}

// A borderless, transparent window under all others over the desktop, showing one picture and letting
// clicks pass through; made at the delayed start and never shown.
class LiveWallpaperFrame : public QFrame
{
    Q_OBJECT
public:
    // The picture the frame shows; a missing file leaves the frame empty.
    static const QString kPicturePath;

    explicit LiveWallpaperFrame(QWidget *parent);
    ~LiveWallpaperFrame() override;

    // Swallows clicks and activation, so the frame never comes forward or takes input.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::LiveWallpaperFrame *ui;
};
