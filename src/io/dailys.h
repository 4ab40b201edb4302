#pragma once

#include <QVariantList>

// The service's newest photos, for the daily-photo popup.
class Dailys
{
public:
    Dailys() = default;

    // The "assets" array of the reply, each element a map; empty on any failure. Blocks the calling
    // thread in the HTTP client's nested event loop.
    QVariantList requestDailys();
};
