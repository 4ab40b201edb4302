/*
 * Emits clicked() on a mouse release, whichever button it was.
 */
#include "components/catalog/cuclickablelabel.h"

CUClickableLabel::CUClickableLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

void CUClickableLabel::mouseReleaseEvent(QMouseEvent *)
{
    emit clicked();
}
