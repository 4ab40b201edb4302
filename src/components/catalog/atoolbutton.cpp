/*
 * Makes the button ignore mouse hits by denying every position.
 */
#include "components/catalog/atoolbutton.h"

AToolButton::AToolButton(QWidget *parent)
    : QToolButton(parent)
{
}

bool AToolButton::hitButton(const QPoint &) const
{
    return false;
}
