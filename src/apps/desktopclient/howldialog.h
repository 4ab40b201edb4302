#pragma once

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QString>

class Ui_HowlDialog;

// The daily-photo popup: a small frameless window above all others with the newest photo's thumbnail
// and title. A click closes it and brings the main window forward.
class HowlDialog : public QFrame
{
    Q_OBJECT
public:
    explicit HowlDialog(QWidget *parent);
    ~HowlDialog() override;

    void present(QString thumbnailUrl, QString title);

    // Where present() puts the popup's top left corner on a screen of that geometry: 32 pixels in from
    // the right edge, below the menu bar on macOS and above the task bar elsewhere.
    static QPoint popupPosition(const QRect &screen, bool macOS);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void fitLabelsToText();

    Ui_HowlDialog *ui;
};
