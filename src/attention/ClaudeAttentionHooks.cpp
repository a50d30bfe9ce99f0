// The hook script and the hooks decision of the attention tracker.
#include "attention/ClaudeAttention.h"

#include "attention/HookConsent.h"
#include "attention/HookSettings.h"
#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/ShellQuote.h"
#include "spaces/Shared.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro {

namespace {

bool g_hasAsked = false;

const QString kMessageGone = QStringLiteral("Kestro’s hooks are gone");

ClaudeAttention::Alert consentAlert() {
    return {QStringLiteral("Let Kestro add notification hooks to Claude?"),
            QStringLiteral("With them, Kestro can show you when Claude is waiting on you, with a badge on the project "
                           "and a note in the sidebar. Kestro adds a few small hooks to Claude’s settings "
                           "(~/.claude/settings.json) and keeps a backup of the file first. The hooks only do anything "
                           "inside Kestro’s terminals.\n\n"
                           "You can undo this any time: choose Claude Notification Hooks in the app menu."),
            {QStringLiteral("Add Hooks"), QStringLiteral("Not Now")}};
}

bool runsFromAppBundle() {
    const Bundle& bundle = Bundle::main();
    return bundle.isValid() && bundle.path().endsWith(QStringLiteral(".app"));
}

void tell(const QString& message, const QString& informative) {
    const ClaudeAttention::Interface& ui = ClaudeAttention::interface();
    if (ui.show)
        ui.show({message, informative, {QStringLiteral("OK")}});
}

// An attention file holds a project's path and what the agent said: files an
// older version (or a hook under a looser umask) left readable by others
// become the user's alone. Links are not followed.
void makeFilesPrivate(const QString& folder) {
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return;
    }
    while (const struct dirent* entry = ::readdir(listing)) {
        const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
            ::fchmod(fd, st.st_mode & 0700);
        ::close(fd);
    }
    ::closedir(listing);
}

} // namespace

ClaudeAttention::Interface& ClaudeAttention::interface() {
    static Interface ui{{}, &runsFromAppBundle};
    return ui;
}

QString ClaudeAttention::directory() { return Paths::supportFolder() + QStringLiteral("/Attention"); }

QString ClaudeAttention::scriptFile() { return Paths::supportFolder() + QStringLiteral("/claude-attention.sh"); }

QByteArray ClaudeAttention::scriptText(const QString& attentionFolder) {
    // The folder is filled in as one single-quoted word; a pane key that is
    // not made of lower-case hexadecimal digits and hyphens could name a path
    // outside the folder, so such a hook does nothing.
    return QByteArrayLiteral(
               "#!/bin/sh\n"
               "# Installed by Kestro. Marks a Claude pane as waiting on you (set) or\n"
               "# not (clear). KESTRO_PANE and KESTRO_PROJECT come from Kestro's terminal.\n"
               "[ -n \"$KESTRO_PANE\" ] || { cat >/dev/null; exit 0; }\n"
               "dir=")
        + ShellQuote::quoted(attentionFolder).toUtf8()
        + QByteArrayLiteral(
               "\n"
               "case \"$KESTRO_PANE\" in *[!0123456789abcdef-]*) cat >/dev/null; exit 0 ;; esac\n"
               "umask 077\n"
               "mkdir -p \"$dir\"\n"
               "case \"$1\" in\n"
               "  set) { printf '%s\\n' \"$KESTRO_PROJECT\"; cat; } > \"$dir/$KESTRO_PANE.tmp\" && mv -f "
               "\"$dir/$KESTRO_PANE.tmp\" \"$dir/$KESTRO_PANE\" ;;\n"
               "  *) cat >/dev/null; rm -f \"$dir/$KESTRO_PANE\" ;;\n"
               "esac\n"
               "exit 0\n");
}

void ClaudeAttention::writeScript() {
    const QString folder = directory();
    Paths::ensureFolder(folder, 0700);
    makeFilesPrivate(folder);
    const QString script = scriptFile();
    const QByteArray text = scriptText(folder);
    if (!RegularFile::holdsExactly(script, text))
        warnIfFailed(lcAttention, AtomicFile::write(script, text, 0755), "write the attention hook script");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther);
}

bool ClaudeAttention::installHooks(bool asking) {
    writeScript();
    const QString settings = HookSettings::settingsFile();
    const bool already = HookSettings::isInstalled(settings);
    Defaults& suite = Shared::defaults();
    const QString consentKey = QLatin1String(HookConsent::kConsentKey);
    const QString stored = suite.string(consentKey);
    Shared::adoptNewUserDefaults(Defaults::domain(QLatin1String(Shared::kLegacyDomainName)).dictionaryRepresentation());
    const bool newUser = suite.boolValue(QStringLiteral("firstRun.newUser"));

    switch (HookConsent::decide(stored, already, newUser)) {
    case HookConsent::Decision::install: {
        if (!suite.contains(consentKey))
            warnIfFailed(lcAttention, suite.setValue(consentKey, QLatin1String(HookConsent::kGranted)),
                         "store the hook consent");
        if (!already)
            HookSettings::install(settings, scriptFile());
        // Active only when our hooks really are in the file now.
        const bool active = already || HookSettings::isInstalled(settings);
        if (ClaudeAttention* tracker = existing())
            tracker->setHooksEnabledValue(active);
        return active;
    }
    case HookConsent::Decision::leave:
        if (ClaudeAttention* tracker = existing())
            tracker->setHooksEnabledValue(already);
        return already;
    case HookConsent::Decision::ask:
        if (asking)
            askOnce();
        return false;
    }
    return false;
}

void ClaudeAttention::askOnce() {
    const Interface& ui = interface();
    if (g_hasAsked || !ui.runsFromBundle || !ui.runsFromBundle() || !ui.show || !QCoreApplication::instance())
        return;
    g_hasAsked = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            Defaults& suite = Shared::defaults();
            const QString consentKey = QLatin1String(HookConsent::kConsentKey);
            if (!suite.contains(consentKey)) {
                const bool add = interface().show(consentAlert()) == 0;
                warnIfFailed(lcAttention,
                             suite.setValue(consentKey,
                                            QLatin1String(add ? HookConsent::kGranted : HookConsent::kDeclined)),
                             "store the hook consent");
            }
            installHooks(false);
        },
        Qt::QueuedConnection);
}

void ClaudeAttention::forgetAskedForTesting() { g_hasAsked = false; }

void ClaudeAttention::setHooksEnabledValue(bool on) {
    if (m_hooksEnabled == on)
        return;
    m_hooksEnabled = on;
    Q_EMIT hooksEnabledChanged(on);
}

void ClaudeAttention::setHooksEnabled(bool on) {
    warnIfFailed(lcAttention,
                 Shared::defaults().setValue(QLatin1String(HookConsent::kConsentKey),
                                             QLatin1String(on ? HookConsent::kGranted : HookConsent::kDeclined)),
                 "store the hook consent");
    if (on) {
        const bool active = installHooks(false);
        setHooksEnabledValue(active);
        return;
    }
    const QString settings = HookSettings::settingsFile();
    const HookSettings::UninstallResult result = HookSettings::uninstall(settings);
    setHooksEnabledValue(HookSettings::isInstalled(settings));
    using Kind = HookSettings::UninstallResult::Kind;
    switch (result.kind) {
    case Kind::restored:
        tell(kMessageGone,
             QStringLiteral("Claude’s settings are back to exactly how they were before Kestro added its hooks."));
        break;
    case Kind::removed:
        tell(kMessageGone, QStringLiteral("Kestro took out only its own hooks. Everything else in Claude’s settings "
                                          "stays as it is."));
        break;
    case Kind::notInstalled:
        break;
    case Kind::failed:
        tell(QStringLiteral("Couldn’t update Claude’s settings"), result.message);
        break;
    }
}

} // namespace kestro
