#pragma once

// The one PulseAudio server of a test program (support/PulseServer.h): made
// on first use or before the program's first test, ended after its last,
// and the server this process plays into. Qt's audio, and the web engine's, stay with the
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

// Ends the program's server after its last test; with `startEarly`, makes
// it before the first, so that nothing reaches another server first.
struct ProgramPulseEnvironment : testing::Environment {
    explicit ProgramPulseEnvironment(bool startEarly) : m_startEarly(startEarly) {}
    void SetUp() override {
        if (m_startEarly)
            programPulse();
    }
    void TearDown() override { programPulseSlot().reset(); }

private:
    bool m_startEarly;
};

// Called once per program, at namespace scope:
//   const auto* const kPulse = test::registerProgramPulse(true);
// A program that runs one of its tests as a child on a server of its own
// (the voice's) starts it late, so that the child keeps the server it was
// handed.
inline const testing::Environment* registerProgramPulse(bool startEarly) {
    return testing::AddGlobalTestEnvironment(new ProgramPulseEnvironment(startEarly));
}

} // namespace kestro::test
