#pragma once

#include <QNetworkAccessManager>

// The network access of a web view that shows a picture the service names (the daily photo, the welcome
// tour's pictures). The web engine decodes a picture whole, at the size its header claims, so a reply
// whose picture header claims more than BoundedImageReader would decode is cut off, with a log line,
// before the engine has it; the view then stays empty, as for any picture that does not load.
class BoundedImageAccess : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit BoundedImageAccess(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override;
};
