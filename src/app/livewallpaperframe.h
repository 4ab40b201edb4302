#pragma once

#include <QFrame>

// A borderless, transparent window under all others over the desktop; made at the delayed start and
// never shown.
class LiveWallpaperFrame : public QFrame
{
    Q_OBJECT
public:
    explicit LiveWallpaperFrame(QWidget *parent);
    ~LiveWallpaperFrame() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};
