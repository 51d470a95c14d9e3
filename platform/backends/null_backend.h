// A backend that shows nothing, plays nothing and never waits: for measuring the console's own
// work and for unit tests that need a console without a machine around it.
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
