// A backend that shows nothing and never waits, so that benchmarks time the console's own work.
#pragma once

#include "platform/backend.h"

class NullBackend : public Backend {
public:
    double now() override { return 0; }
    void waitUntil(double, bool) override {}
    void idle() override {}
    void pump() override {}
    void screenChanged(bool) override {}
    void sound(const Sound&) override {}
};
