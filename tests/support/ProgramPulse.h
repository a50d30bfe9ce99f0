#pragma once

// The one PulseAudio server of a test program (support/PulseServer.h): made
// before the program's first test and ended after its last, and the server
// this process plays into. Qt's audio, and the web engine's, stay with the
// server they first reached, so a program has one for its whole run.

#include "support/PulseServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestro::test {

inline std::unique_ptr<PulseServer>& programPulseSlot() {
    static std::unique_ptr<PulseServer> server;
    return server;
}

// The program's server, made on first use.
inline PulseServer& programPulse() {
    std::unique_ptr<PulseServer>& server = programPulseSlot();
    if (!server) {
        server = std::make_unique<PulseServer>(true);
        server->useInThisProcess();
    }
    return *server;
}

struct ProgramPulseEnvironment : testing::Environment {
    void SetUp() override { programPulse(); }
    void TearDown() override { programPulseSlot().reset(); }
};

inline const testing::Environment* const kProgramPulse =
    testing::AddGlobalTestEnvironment(new ProgramPulseEnvironment);

} // namespace kestro::test
