#pragma once

#include <QStandardItemModel>
#include <QStringList>

// The item model of a playlist list. Its rows are dragged as "image/x-text", a type that no drop
// target of the program takes for photos.
class CAOwnerItemModel : public QStandardItemModel
{
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;

    QStringList mimeTypes() const override;
};
