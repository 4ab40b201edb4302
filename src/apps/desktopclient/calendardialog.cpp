#include "calendardialog.h"
#include "ui_calendardialog.h"

#include "settings.h"
#include "wallpapermanager.h"

CalendarDialog::CalendarDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::CalendarDialog)
{
    ui->setupUi(this);

    // Filled before they are connected, so opening the dialog writes nothing; a stored value without
    // an entry leaves its box with none selected.
    ui->enableCheckBox->setChecked(Settings::getBoolean(QStringLiteral("kEnable"), false));
    ui->startOnComboBox->setCurrentIndex(Settings::getInt(QStringLiteral("kStartWeekOn"), 0));
    ui->positionComboBox->setCurrentIndex(Settings::getInt(QStringLiteral("kPosition"), 0));
    ui->sizeComboBox->setCurrentIndex(Settings::getInt(QStringLiteral("kFontSize"), 1));
    ui->pastComboBox->setCurrentIndex(Settings::getInt(QStringLiteral("kPastMonths"), 0));
    ui->futureComboBox->setCurrentIndex(Settings::getInt(QStringLiteral("kFutureMonths"), 0));

    const auto changed = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(ui->enableCheckBox, &QCheckBox::clicked, this, &CalendarDialog::clicked_Enabled);
    connect(ui->sizeComboBox, changed, this, &CalendarDialog::currentIndexChanged_ChangeSize);
    connect(ui->startOnComboBox, changed, this, &CalendarDialog::currentIndexChanged_ChangeStartOn);
    connect(ui->positionComboBox, changed, this, &CalendarDialog::currentIndexChanged_ChangePosition);
    connect(ui->pastComboBox, changed, this, &CalendarDialog::currentIndexChanged_ChangePast);
    connect(ui->futureComboBox, changed, this, &CalendarDialog::currentIndexChanged_ChangeFuture);
}

CalendarDialog::~CalendarDialog()
{
    delete ui;
}

void CalendarDialog::clicked_Enabled()
{
    Settings::set(QStringLiteral("kEnable"), ui->enableCheckBox->isChecked());
}

void CalendarDialog::currentIndexChanged_ChangePosition(int index)
{
    Settings::set(QStringLiteral("kPosition"), index);
}

void CalendarDialog::currentIndexChanged_ChangeSize(int index)
{
    Settings::set(QStringLiteral("kFontSize"), index);
    WallpaperManager::getInstance()->updateCalendar();
}

void CalendarDialog::currentIndexChanged_ChangeStartOn(int index)
{
    Settings::set(QStringLiteral("kStartWeekOn"), index);
    WallpaperManager::getInstance()->updateCalendar();
}

void CalendarDialog::currentIndexChanged_ChangePast(int index)
{
    Settings::set(QStringLiteral("kPastMonths"), index);
    WallpaperManager::getInstance()->updateCalendar();
}

void CalendarDialog::currentIndexChanged_ChangeFuture(int index)
{
    Settings::set(QStringLiteral("kFutureMonths"), index);
    WallpaperManager::getInstance()->updateCalendar();
}
