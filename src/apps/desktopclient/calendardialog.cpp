#include "calendardialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

CalendarDialog::CalendarDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CalendarDialog"));
    setWindowTitle(QStringLiteral("Calendar"));
    setWindowModality(Qt::WindowModal);
    resize(640, 336);
    auto *layout = new QVBoxLayout(this);
    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addStretch(1);
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CalendarDialog::~CalendarDialog() = default;
