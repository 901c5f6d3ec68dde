#pragma once

#include <chrono>

// How long a build may take and how much of the batch's output a failure
// report quotes: its first error lines or, without any, its last lines.
// The menu commands use these values; tests shorten the bound.
struct BuildSettings {
    std::chrono::milliseconds waitBound{60000};
    int reportedLines = 15;
};
