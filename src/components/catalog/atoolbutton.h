#pragma once

#include <QToolButton>

// A tool button that shows its icon and menu but never takes a mouse press as a click.
class AToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit AToolButton(QWidget *parent = nullptr);

protected:
    bool hitButton(const QPoint &pos) const override;
};
