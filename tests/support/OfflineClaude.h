#pragma once

// The agent CLI run offline from a terminal pane: a "claude" first on the
// PATH that login shells of a temporary home set up.

#include "platform/ShellQuote.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kestro::test {

// Writes the wrapper into `home` and puts its folder first on the PATH of
// the home's login shells: it runs the CLI at `cli` signed in with a test
// API key (or a subscription's token), pointed at the mock Messages API on
// `port`, without update checks, telemetry or error reports. A pane's
// environment drops variables beginning with CLAUDE, so the wrapper sets
// them itself. Answers the wrapper's path.
inline QString writeOfflineClaude(TempHome& home, const QString& cli, int port, bool subscription = false) {
    const QString stubs = home.file("stubs");
    home.write(".bash_profile", "PATH=" + QFile::encodeName(stubs) + ":$PATH\nexport PATH\n");
    const QByteArray signIn = subscription ? "export CLAUDE_CODE_OAUTH_TOKEN=sk-ant-oat01-offline-test\n"
                                           : "export ANTHROPIC_API_KEY=sk-ant-offline-test\n";
    const QString wrapper = home.write(
        "stubs/claude",
        "#!/bin/sh\n"
        "export ANTHROPIC_BASE_URL=http://127.0.0.1:" + QByteArray::number(port) + "\n" + signIn +
            "export CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1\n"
            "export DISABLE_ERROR_REPORTING=1\n"
            "exec " + ShellQuote::quoted(cli).toUtf8() + " \"$@\"\n");
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return wrapper;
}

} // namespace kestro::test
