#pragma once

#include <QNetworkAccessManager>

// The network access of a web view that shows a picture the service names (the daily photo, the welcome
// tour's pictures). The web engine decodes a picture whole, at the size its header claims, so a reply
// whose picture header claims more than BoundedImageReader would decode is cut off, with a log line,
// before the engine has it; the view then stays empty, as for any picture that does not load. The engine
// also keeps every reply whole in memory, so one that brings more than kMaxReplyBytes (counted after
// decompression) is cut off too.
class BoundedImageAccess : public QNetworkAccessManager
{
    Q_OBJECT
public:
    // Far above any page, script or photo the service serves.
    static constexpr qint64 kMaxReplyBytes = qint64(32) * 1024 * 1024;

    explicit BoundedImageAccess(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override;
};
