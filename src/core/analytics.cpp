#include "analytics.h"

#include <QDebug>

void Analytics::crashed()
{
    qDebug() << "Analytics::crashed()";
}
