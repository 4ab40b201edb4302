#pragma once

#include <QObject>
#include <QString>

// The blocking HTTP client of the service.
class NetworkManager : public QObject
{
    Q_OBJECT
public:
    static QString kServiceUrl;
    static const QString kDefaultServiceUrl;
};
