/*
 * Turns variants into one-line log text and loads two verbosity levels from the settings.
 * prettyPrint() recurses through nested lists, maps and hashes; printEntries() writes the keyed
 * containers and quoteString() the string leaves. initialize() must come after
 * Settings::initialize(), which creates the store it reads; until then both levels stay at 4.
 */
#include "core/logging.h"

#include "core/settings.h"
#include "core/settingskeys.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

int Logging::kJsonReplyLoggingLevel = 4;
int Logging::kFolderWatchingLoggingLevel = 4;

void Logging::initialize()
{
    kJsonReplyLoggingLevel = Settings::get(Keys::kJsonReplyLoggingLevel);
    kFolderWatchingLoggingLevel = Settings::get(Keys::kFolderWatchingLoggingLevel);
    qDebug() << "kJsonReplyLoggingLevel:" << kJsonReplyLoggingLevel;
    qDebug() << "kFolderWatchingLoggingLevel:" << kFolderWatchingLoggingLevel;
}

QString quoteString(const QString &text)
{
    QString quoted = text;
    quoted.replace('"', "\\\"");
    return '"' + quoted + '"';
}

namespace {
// Takes the lookup as a function so that maps and hashes share the loop. Keys a and b holding 1
// and "x" give {a=1; b="x"}; no keys give {}.
template<typename Keys, typename Lookup>
QString printEntries(Keys keys, Lookup value)
{
    QString text = "{";
    for (int i = 0; i < keys.size(); ++i) {
        if (i > 0)
            text += "; ";
        text += keys.at(i) + '=' + prettyPrint(value(keys.at(i)));
    }
    return text + '}';
}
} // namespace

QString prettyPrint(const QVariant &value)
{
    switch (value.type()) {
    case QVariant::List:
    case QVariant::StringList: {
        QStringList items;
        // toList() also converts a string list, so its items arrive as string variants and get
        // their quotes.
        for (const QVariant &item : value.toList())
            items << prettyPrint(item);
        return '{' + items.join(',') + '}';
    }
    case QVariant::Map: {
        const QVariantMap map = value.toMap();
        return printEntries(map.keys(), [&map](const QString &key) { return map.value(key); });
    }
    case QVariant::Hash: {
        // A hash has no order of its own; the key order keeps the line the same from run to run.
        const QVariantHash hash = value.toHash();
        QStringList keys = hash.keys();
        std::sort(keys.begin(), keys.end());
        return printEntries(keys, [&hash](const QString &key) { return hash.value(key); });
    }
    case QVariant::String:
        return quoteString(value.toString());
    // A type without a string conversion ends up as empty text here.
    default:
        return value.toString();
    }
}
