/*
 * Names the single MIME type under which the model's rows are dragged.
 */
#include "components/catalog/caowneritemmodel.h"

QStringList CAOwnerItemModel::mimeTypes() const
{
    return {QStringLiteral("image/x-text")};
}
