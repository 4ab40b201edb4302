#pragma once

// Usage events, fire-and-forget.
class Analytics
{
public:
    static void crashed();
};
