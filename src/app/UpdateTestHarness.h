#pragma once

namespace kestro::UpdateTestHarness {

// True when the running bundle's Info.plist names an update test log
// ("KestroUpdateTestLog") and its identifier is not the release identifier.
bool isTestBuild();

// Runs the headless update test when this is a test build and answers
// whether it ran to its end; false starts the application.
bool runIfTestBuild();

} // namespace kestro::UpdateTestHarness
