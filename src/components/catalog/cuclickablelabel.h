#pragma once

#include <QLabel>

// A label that reports a click: the thumbnail of a photo tile.
class CUClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CUClickableLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    // The release is the click; QLabel does nothing with it, so it is not passed on.
    void mouseReleaseEvent(QMouseEvent *event) override;
};
