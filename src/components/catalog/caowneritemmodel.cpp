#include "caowneritemmodel.h"

QStringList CAOwnerItemModel::mimeTypes() const
{
    return {QStringLiteral("image/x-text")};
}
