#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QIODevice;
class QNetworkReply;
class QNetworkRequest;

// How long, how slowly and how large one transfer may be. A silence limit alone lets a server that
// sends a byte now and then hold a call forever, so every transfer has a second bound: JSON and text
// replies a deadline for the whole call, files a minimum rate that a slow but honest link still meets
// (a large photo may take minutes there; a trickle may not).
struct TransferLimits
{
    // No byte in either direction for this long ends the transfer.
    int silenceMs = 30000;
    // The whole transfer, from the request on; 0 for none.
    int deadlineMs = 0;
    // Every window of this length must bring at least minimumBytesPerWindow; 0 for no such check.
    int rateWindowMs = 0;
    qint64 minimumBytesPerWindow = 0;
    // Replies larger than this are cut off; 0 for no limit.
    qint64 maxBytes = 0;

    // The limits in force for JSON and text replies, and for files. Every new client takes them.
    static TransferLimits text();
    static TransferLimits file();
    // For tests that need a whole sequence of calls to give up sooner; the defaults come back with
    // restoreDefaults().
    static void setText(const TransferLimits &limits);
    static void setFile(const TransferLimits &limits);
    static void restoreDefaults();
};

// Holds one reply to its limits: aborts it when it breaks one and keeps the reason. It also reads the
// reply as it arrives, so the network layer holds no more than a little of it at any time: into the
// sink when one is given (only the body of a success, which is the file; the body of an error or a
// redirect is dropped), otherwise into body(). It lives as a child of the reply, on the reply's
// thread, and its timers need that thread's event loop.
class TransferGuard : public QObject
{
    Q_OBJECT
public:
    static TransferGuard *watch(QNetworkReply *reply, const TransferLimits &limits, QIODevice *sink = nullptr);
    // Asks for the reply as it is, never compressed: Qt unpacks a gzip or deflate reply in pieces as
    // large as what a read from the wire unpacks to (265 MB at once was seen) before a guard can count
    // them. A guard refuses a compressed reply to such a request.
    static void askUncompressed(QNetworkRequest *request);
    // The guard of `reply`; null when it has none.
    static TransferGuard *of(const QNetworkReply *reply);

    // Why the guard ended the reply; empty when it did not.
    QString problem() const { return why; }
    // What arrived of a reply without a sink.
    QByteArray body() const { return collected; }

private:
    TransferGuard(QNetworkReply *reply, const TransferLimits &limits, QIODevice *sink);
    void read();
    // Data moved: the silence starts anew.
    void activity();
    void checkRate();
    void stop(const QString &reason);

    QNetworkReply *reply;
    TransferLimits limits;
    QIODevice *sink;
    QTimer silence;
    QTimer deadline;
    QTimer rate;
    QByteArray collected;
    qint64 received = 0;
    qint64 sent = 0;
    qint64 receivedAtWindowStart = 0;
    QString why;
};
